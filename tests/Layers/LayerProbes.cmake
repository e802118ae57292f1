# Probes of the layering: each is a file built against one layer's include roots, by a test that runs
# the build. A probe that reaches against the arrows must fail for want of the header; the control
# probe, built the same way, must succeed, so a failure for any other reason shows.
function(pelloro_layer_probe name layer source expect)
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/Layers/${source})
  target_link_libraries(${name} PRIVATE ${layer})
  add_test(NAME Layers.${name}
           COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DTARGET=${name} -DEXPECT=${expect}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/Layers/RunProbe.cmake)
  # Probes run the build tool in this build folder: one at a time.
  set_tests_properties(Layers.${name} PROPERTIES RUN_SERIAL TRUE LABELS layers)
endfunction()

pelloro_layer_probe(ShellSeesItsArrows PelloroShell ShellSeesItsArrows.cpp builds)
pelloro_layer_probe(AppCannotIncludeLinux PelloroShell AppIncludesLinux.cpp "Platform/Linux/GLibMainQueue.h")
pelloro_layer_probe(ServicesCannotIncludeShell PelloroServices ServicesIncludesShell.cpp
                    "Pelloro/Shell/AppDelegate.h")
pelloro_layer_probe(ThemeCannotIncludeModel PelloroTheme ThemeIncludesModel.cpp "Pelloro/Model/AppModel.h")
pelloro_layer_probe(WebCannotIncludePanel PelloroWeb WebIncludesPanel.cpp "Pelloro/Panel/PanelController.h")
pelloro_layer_probe(UpdateCannotIncludeInstall PelloroUpdate UpdateIncludesInstall.cpp
                    "Pelloro/Install/Mover.h")
pelloro_layer_probe(InstallCannotIncludeUpdate PelloroInstall InstallIncludesUpdate.cpp
                    "Pelloro/Update/Updater.h")
pelloro_layer_probe(StagingCannotIncludeUpdate PelloroStaging StagingIncludesUpdate.cpp
                    "Pelloro/Update/Updater.h")
pelloro_layer_probe(StagingCannotIncludeInstall PelloroStaging StagingIncludesInstall.cpp
                    "Pelloro/Install/Mover.h")

# Quoted includes: the roots above leave one way round them, a path from the including file's own
# folder ("../Web/WebController.h"). Every include names its header from an include root or is a bare
# name of a file beside it. The roots are the tree's own: the top folders the layers' roots link, and
# the test code's folders (Fakes/, Support/, ...).
file(GLOB layer_roots LIST_DIRECTORIES true ${PELLORO_ROOTS}/*/*)
file(GLOB test_roots LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
set(include_roots "")
foreach(root ${layer_roots} ${test_roots})
  if(IS_DIRECTORY ${root})
    get_filename_component(name ${root} NAME)
    list(APPEND include_roots ${name})
  endif()
endforeach()
list(REMOVE_DUPLICATES include_roots)
list(SORT include_roots)
string(REPLACE ";" "," include_roots "${include_roots}")
set(escapes tests/Layers/Escapes)
add_test(NAME Layers.QuotedIncludesStayInRoots
         COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}
                 -DFOLDERS=PelloroCore,Platform,Pelloro,tools,tests,bench,fuzz
                 -DROOTS=${include_roots} -DSKIP=${escapes}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/Layers/QuotedIncludes.cmake)
# The check itself, on a file that reaches across in each way (and stays in its folders in the others).
set(across Pelloro/Notifications/ReachesAcross.cpp)
add_test(NAME Layers.QuotedIncludesRefuseEscapes
         COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/${escapes} -DFOLDERS=Pelloro
                 -DROOTS=${include_roots}
                 -DREFUSED=${across}:4,${across}:5,${across}:6,${across}:7,${across}:8,${across}:9
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/Layers/QuotedIncludes.cmake)
set_tests_properties(Layers.QuotedIncludesStayInRoots Layers.QuotedIncludesRefuseEscapes PROPERTIES LABELS layers)
