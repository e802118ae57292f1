# The platform layer, its Linux implementation, the app and the tools.
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0 gio-unix-2.0)
pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xscrnsaver)
pkg_check_modules(ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(PICTURES REQUIRED IMPORTED_TARGET cairo pangocairo gdk-pixbuf-2.0)

# Platform/View/: the view tree, plain values that screens return and tests read.
pelloro_layer(PlatformView Platform/View)
pelloro_links(PlatformView PelloroCore)

# Platform/: interfaces only; they depend on nothing but the standard library and the core's values.
pelloro_layer(Platform Platform EXCLUDE Linux View)
pelloro_links(Platform PlatformView PelloroCore)

# Platform/Linux/: the only place that includes GLib, GTK, WebKit, libsoup or X11 headers. Only the
# process entry, the tools and the Linux tests link it.
pelloro_layer(PlatformLinux Platform/Linux)
pelloro_links(PlatformLinux Platform PkgConfig::GLIB PkgConfig::SOUP PkgConfig::GTK PkgConfig::WEBKIT
              PkgConfig::X11 PkgConfig::ARCHIVE PkgConfig::PICTURES Threads::Threads)

# Pelloro/: the app, one library per folder, linked only along the arrows
#   Shell -> {Panel, Web, Notifications, Windows, Install, Update} -> {Services, Model, Theme}
#         -> {Platform, PelloroCore}
# with one arrow inside the middle row: the panel shows the web controller's page (Panel -> Web).
# Below Install and Update, Staging holds what the move and the self-update share: the private folders
# they stage copies of the app in, the signature check and the failures (Install, Update -> Staging
# -> Platform).
pelloro_layer(PelloroModel Pelloro/Model)
pelloro_links(PelloroModel Platform)
pelloro_layer(PelloroTheme Pelloro/Theme)
pelloro_links(PelloroTheme Platform)
pelloro_layer(PelloroServices Pelloro/Services)
pelloro_links(PelloroServices PelloroModel Platform)
set(PELLORO_BASE_LAYERS PelloroServices PelloroModel PelloroTheme Platform)
pelloro_layer(PelloroWeb Pelloro/Web)
pelloro_links(PelloroWeb ${PELLORO_BASE_LAYERS})
pelloro_layer(PelloroPanel Pelloro/Panel)
pelloro_links(PelloroPanel PelloroWeb ${PELLORO_BASE_LAYERS})
pelloro_layer(PelloroNotifications Pelloro/Notifications)
pelloro_links(PelloroNotifications ${PELLORO_BASE_LAYERS})
pelloro_layer(PelloroWindows Pelloro/Windows)
pelloro_links(PelloroWindows ${PELLORO_BASE_LAYERS})
pelloro_layer(PelloroStaging Pelloro/Staging)
pelloro_links(PelloroStaging Platform)
pelloro_layer(PelloroUpdate Pelloro/Update)
pelloro_links(PelloroUpdate PelloroStaging ${PELLORO_BASE_LAYERS})
pelloro_layer(PelloroInstall Pelloro/Install)
pelloro_links(PelloroInstall PelloroStaging ${PELLORO_BASE_LAYERS})
pelloro_layer(PelloroShell Pelloro/Shell)
pelloro_links(PelloroShell PelloroPanel PelloroWeb PelloroNotifications PelloroWindows PelloroInstall
              PelloroUpdate ${PELLORO_BASE_LAYERS})

if(EXISTS ${CMAKE_SOURCE_DIR}/Pelloro/main.cpp)
  add_executable(pelloro Pelloro/main.cpp)
  target_link_libraries(pelloro PRIVATE PelloroShell PlatformLinux)

  # The installed form of the app: build/Pelloro.app laid out like a bundle, with the stripped executable
  # at Contents/MacOS/Pelloro, Contents/Info.json, a copy of Resources/ and the pictures drawn from it
  # (Resources/pictures).
  set(PELLORO_BUILD_NUMBER "1" CACHE STRING "The build number written into the bundle's Info.json")
  set(PELLORO_NOTICE "© 2025 Pelloro. All rights reserved." CACHE STRING "The notice the About window shows")
  set(PELLORO_BUNDLE ${CMAKE_BINARY_DIR}/Pelloro.app)
  set(PELLORO_INFO_JSON ${CMAKE_BINARY_DIR}/generated/Info.json)
  file(GENERATE OUTPUT ${PELLORO_INFO_JSON} CONTENT "{
  \"identifier\": \"${PELLORO_BUNDLE_ID}\",
  \"version\": \"${PROJECT_VERSION}\",
  \"build\": \"${PELLORO_BUILD_NUMBER}\",
  \"notice\": \"${PELLORO_NOTICE}\"
}
")
  file(GLOB_RECURSE PELLORO_RESOURCE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Resources/*)
  include(${CMAKE_SOURCE_DIR}/cmake/Pictures.cmake)
  add_custom_command(
    OUTPUT ${PELLORO_BUNDLE}/Contents/MacOS/Pelloro
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${PELLORO_BUNDLE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PELLORO_BUNDLE}/Contents/MacOS
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/Resources ${PELLORO_BUNDLE}/Contents/Resources
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PELLORO_PICTURES} ${PELLORO_BUNDLE}/Contents/Resources/pictures
    COMMAND ${CMAKE_COMMAND} -E copy ${PELLORO_INFO_JSON} ${PELLORO_BUNDLE}/Contents/Info.json
    # The bundle travels in every update archive and every move, so it gets the executable without its
    # debug information; that stays beside the build in Pelloro.debug, which the executable's debug link
    # names, so a crash can still be read (gdb's debug-file-directory, or `symbol-file`).
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:pelloro> ${CMAKE_BINARY_DIR}/Pelloro.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${CMAKE_BINARY_DIR}/Pelloro.debug
            $<TARGET_FILE:pelloro> ${PELLORO_BUNDLE}/Contents/MacOS/Pelloro
    DEPENDS pelloro ${PELLORO_INFO_JSON} ${PELLORO_RESOURCE_FILES} ${PELLORO_PICTURE_FILES}
    COMMENT "Laying out Pelloro.app"
    VERBATIM)
  add_custom_target(PelloroBundle ALL DEPENDS ${PELLORO_BUNDLE}/Contents/MacOS/Pelloro)
endif()

# tools/NAME/*.cpp: one program per folder, each linking only what it uses, so that a build of one
# test program (the thread sanitizer's) needs no more than that.
set(PELLORO_TOOL_LINKS_devservice PelloroCore PlatformLinux PkgConfig::SOUP PkgConfig::GLIB)
set(PELLORO_TOOL_LINKS_gallery PelloroWindows PelloroTheme PlatformLinux)
set(PELLORO_TOOL_LINKS_signbundle PlatformLinux)
set(PELLORO_TOOL_LINKS_verifyupdate PelloroUpdate PlatformLinux)
file(GLOB TOOL_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tools/*)
foreach(dir ${TOOL_DIRS})
  if(IS_DIRECTORY ${dir})
    file(GLOB_RECURSE tool_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(tool_sources)
      get_filename_component(tool ${dir} NAME)
      if(NOT DEFINED PELLORO_TOOL_LINKS_${tool})
        message(FATAL_ERROR "tools/${tool}: say in cmake/Desktop.cmake what it links")
      endif()
      add_executable(${tool} ${tool_sources})
      target_link_libraries(${tool} PRIVATE ${PELLORO_TOOL_LINKS_${tool}})
    endif()
  endif()
endforeach()
