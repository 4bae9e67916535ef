# Fonts: Noto Sans CJK JP from the system, cut down to the characters the game's
# texts can show. The glyph list comes from scanning the text sources, so a new
# text never needs a list edited by hand; the slow subsetting only reruns when
# the list really changes.

set(TARNHILL_FONT_SOURCE /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
    CACHE FILEPATH "Noto Sans CJK collection the game's font is cut from")
find_program(TARNHILL_FONT_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)

if(NOT EXISTS ${TARNHILL_FONT_SOURCE})
  message(FATAL_ERROR "fonts: ${TARNHILL_FONT_SOURCE} is missing; install fonts-noto-cjk "
                      "(bash scripts/install-deps.sh)")
endif()
execute_process(COMMAND ${TARNHILL_FONT_PYTHON} -c "import fontTools.subset"
                RESULT_VARIABLE _font_tools_missing OUTPUT_QUIET ERROR_QUIET)
if(_font_tools_missing)
  message(FATAL_ERROR "fonts: ${TARNHILL_FONT_PYTHON} cannot import fontTools; install "
                      "python3-fonttools (bash scripts/install-deps.sh)")
endif()

set(_font_dir ${TARNHILL_ASSET_OUT}/fonts)
set(_font_glyphs ${CMAKE_CURRENT_BINARY_DIR}/font_glyphs.txt)
set(_font_stamp ${CMAKE_CURRENT_BINARY_DIR}/font_glyphs.stamp)
set(_font_out ${_font_dir}/game.otf)

# Every file that can hold a text shown on screen. The globs are re-checked at
# each build, so added files are scanned without a manual reconfigure.
file(GLOB_RECURSE _font_text_sources CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/assets/text/*
     ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.h
     ${PROJECT_SOURCE_DIR}/assets/charts/*)

# The scanner leaves an unchanged list untouched; listing a byproduct makes
# Ninja restat this step, so an untouched list stops the subsetting below from
# running again.
add_custom_command(
  OUTPUT ${_font_glyphs}
  BYPRODUCTS ${_font_stamp}
  COMMAND ${TARNHILL_FONT_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/font_glyphs.py
          --output ${_font_glyphs} --font ${TARNHILL_FONT_SOURCE} --font-number 0
          ${PROJECT_SOURCE_DIR}/assets/text ${PROJECT_SOURCE_DIR}/src
          ${PROJECT_SOURCE_DIR}/assets/charts
  COMMAND ${CMAKE_COMMAND} -E touch ${_font_stamp}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/font_glyphs.py ${_font_text_sources}
  COMMENT "Collecting the characters of the game's texts"
  VERBATIM)

add_custom_command(
  OUTPUT ${_font_out}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_font_dir}
  COMMAND ${TARNHILL_FONT_PYTHON} -m fontTools.subset ${TARNHILL_FONT_SOURCE} --font-number=0
          --text-file=${_font_glyphs} --output-file=${_font_out}.tmp --no-hinting
          --name-IDs=* --name-languages=* --notdef-outline
  COMMAND ${CMAKE_COMMAND} -E rename ${_font_out}.tmp ${_font_out}
  DEPENDS ${_font_glyphs}
  COMMENT "Subsetting the game's font (Noto Sans CJK JP)"
  VERBATIM)

add_custom_target(bake_fonts ALL DEPENDS ${_font_out})
