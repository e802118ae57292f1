# One library per source folder, each with an include root of its own.
#
# Every folder is included by its path from the top ("Pelloro/Services/API.h"), but the top folder
# itself is never on the include path: each library gets a private root under the build folder that
# holds a link to its own folder only, and hands that root on to what links it. So a file sees exactly
# the folders of the libraries it links, and an include against the arrows (Pelloro/ reaching into
# Platform/Linux, Services into Shell) fails to compile.

set(PELLORO_ROOTS ${CMAKE_BINARY_DIR}/include-roots)

# The library headers nearly every file reaches through the core's values, precompiled once for all
# libraries (the core's, which every library links): parsing them is about half of each file's build
# time. Unoptimised builds only (the sanitizer build): with optimisation, GCC 12 reports its late
# warnings (array bounds in std::string) inside a precompiled header as if it were our code.
function(pelloro_common_headers target)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
  endif()
  # GTK's flags bring -pthread, which defines _REENTRANT, and a precompiled header serves only files
  # built with the same macros: every library takes it.
  target_compile_options(${target} PRIVATE -pthread)
  if(target STREQUAL "PelloroCore")
    target_precompile_headers(${target} PRIVATE <boost/url/url.hpp> <nlohmann/json.hpp> <chrono>
                              <filesystem> <functional> <map> <memory> <optional> <string> <vector>)
  else()
    target_precompile_headers(${target} REUSE_FROM PelloroCore)
  endif()
endfunction()

# pelloro_layer(TARGET FOLDER [EXCLUDE SUBFOLDER...]): a library of FOLDER's sources (not those of its
# subfolders named in EXCLUDE, which are layers of their own), with a root that links FOLDER. With
# subfolders excluded, the root holds a link per entry of FOLDER instead, so they stay out of sight.
function(pelloro_layer target folder)
  cmake_parse_arguments(LAYER "" "" "EXCLUDE" ${ARGN})
  set(root ${PELLORO_ROOTS}/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(LAYER_EXCLUDE)
    if(IS_SYMLINK ${root}/${folder})
      file(REMOVE ${root}/${folder})
    endif()
    file(MAKE_DIRECTORY ${root}/${folder})
    # Links only: removing one never touches what it points to.
    file(GLOB old LIST_DIRECTORIES true ${root}/${folder}/*)
    foreach(link ${old})
      file(REMOVE ${link})
    endforeach()
    file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*)
    foreach(entry ${entries})
      get_filename_component(name ${entry} NAME)
      if(NOT name IN_LIST LAYER_EXCLUDE)
        file(CREATE_LINK ${entry} ${root}/${folder}/${name} SYMBOLIC)
      endif()
    endforeach()
    foreach(sub ${LAYER_EXCLUDE})
      list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${folder}/${sub}/")
    endforeach()
  elseif(NOT IS_SYMLINK ${root}/${folder})
    if(IS_DIRECTORY ${root}/${folder})
      file(GLOB old LIST_DIRECTORIES true ${root}/${folder}/*)
      foreach(link ${old})
        file(REMOVE ${link})
      endforeach()
      file(REMOVE_RECURSE ${root}/${folder}) # empty by now
    endif()
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  list(FILTER sources EXCLUDE REGEX "/Pelloro/main\\.cpp$")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${root})
    pelloro_common_headers(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${root})
  endif()
endfunction()

# pelloro_links(TARGET DEPENDENCY...): TARGET's allowed arrows, public so its users see them too.
function(pelloro_links target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${target} INTERFACE ${ARGN})
  else()
    target_link_libraries(${target} PUBLIC ${ARGN})
  endif()
endfunction()
