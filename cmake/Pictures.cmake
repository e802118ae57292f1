# The app's own pictures drawn once, here, so that the running app reads PNGs and never needs an SVG
# renderer for them (librsvg and libxml2 would add some 7 MB to its memory):
#   pictures/symbols/NAME/SIZE.png          the body of a symbolic icon (Resources/icons/NAME.svg) as a
#                                           mask, SIZE device pixels square, coloured when drawn;
#   pictures/symbols/NAME/SIZE.success.png  the glyph of a two-colour one, coloured on its own;
#   pictures/NAME/SIZE.png                  a tray icon (Resources/NAME.svg) as it is, in every size the
#                                           item offers its host.
# The symbol sizes are those the screens draw at (13 to 18 pixels) on plain and doubled screens; others
# are scaled from the nearest.
find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert draws the app's pictures at build time: install librsvg2-bin (scripts/deps)")
endif()

set(PELLORO_SYMBOL_SIZES 13 14 15 16 17 18 26 28 30 32 34 36)
set(PELLORO_TRAY_SIZES 16 22 24 32 48 64)
set(PELLORO_PICTURES ${CMAKE_BINARY_DIR}/pictures)
set(PELLORO_PICTURE_FILES)

function(pelloro_render svg output size)
  set(options "")
  if(ARGN)
    set(options --stylesheet ${ARGN})
  endif()
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} ${options} --output ${output} ${svg}
    DEPENDS ${svg} ${ARGN}
    VERBATIM)
  set(PELLORO_PICTURE_FILES ${PELLORO_PICTURE_FILES} ${output} PARENT_SCOPE)
endfunction()

file(GLOB PELLORO_SYMBOL_SVGS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Resources/icons/*-symbolic.svg)
foreach(svg ${PELLORO_SYMBOL_SVGS})
  get_filename_component(name ${svg} NAME_WE)
  file(READ ${svg} content)
  string(FIND "${content}" "class=\"success\"" glyph)
  foreach(size ${PELLORO_SYMBOL_SIZES})
    pelloro_render(${svg} ${PELLORO_PICTURES}/symbols/${name}/${size}.png ${size}
                   ${CMAKE_SOURCE_DIR}/cmake/pictures/fill.css)
    if(NOT glyph EQUAL -1)
      pelloro_render(${svg} ${PELLORO_PICTURES}/symbols/${name}/${size}.success.png ${size}
                     ${CMAKE_SOURCE_DIR}/cmake/pictures/glyph.css)
    endif()
  endforeach()
endforeach()

foreach(name MenuBarIcon MenuBarIconNew)
  foreach(size ${PELLORO_TRAY_SIZES})
    pelloro_render(${CMAKE_SOURCE_DIR}/Resources/${name}.svg ${PELLORO_PICTURES}/${name}/${size}.png ${size})
  endforeach()
endforeach()

add_custom_target(PelloroPictures DEPENDS ${PELLORO_PICTURE_FILES})
