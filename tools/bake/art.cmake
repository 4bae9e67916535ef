# Art: every SVG under assets/art becomes a PNG of the same relative name under
# the baked asset folder. The SVG's own width and height are its size in screen
# pixels at the 640-pixel design width, which the camera draws at 100 pixels per
# world unit.

find_program(TARNHILL_RSVG_CONVERT rsvg-convert)
if(NOT TARNHILL_RSVG_CONVERT)
  message(FATAL_ERROR "art: rsvg-convert not found; install librsvg2-bin "
                      "(bash scripts/install-deps.sh)")
endif()

set(_art_src_dir ${PROJECT_SOURCE_DIR}/assets/art)
set(_art_out_dir ${TARNHILL_ASSET_OUT}/art)
file(GLOB_RECURSE _art_sources CONFIGURE_DEPENDS ${_art_src_dir}/*.svg)

set(_art_outputs)
foreach(_svg ${_art_sources})
  file(RELATIVE_PATH _rel ${_art_src_dir} ${_svg})
  string(REGEX REPLACE "\\.svg$" ".png" _rel_png ${_rel})
  set(_png ${_art_out_dir}/${_rel_png})
  get_filename_component(_png_dir ${_png} DIRECTORY)
  add_custom_command(
    OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_png_dir}
    COMMAND ${CMAKE_COMMAND} -DRSVG=${TARNHILL_RSVG_CONVERT} -DINPUT=${_svg} -DOUTPUT=${_png}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/art_rasterise.cmake
    DEPENDS ${_svg} ${CMAKE_CURRENT_SOURCE_DIR}/art_rasterise.cmake
    COMMENT "Rasterising art/${_rel}"
    VERBATIM)
  list(APPEND _art_outputs ${_png})
endforeach()

add_custom_target(bake_art ALL DEPENDS ${_art_outputs})
