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
