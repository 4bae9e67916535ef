# Rasterises one SVG (INPUT) into a PNG (OUTPUT) with rsvg-convert (RSVG).
# Writes to a temporary file first so that a failed run never leaves a broken
# PNG behind that the next build would take as up to date.
execute_process(
  COMMAND ${RSVG} --format=png --output=${OUTPUT}.tmp ${INPUT}
  RESULT_VARIABLE result
  ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "art: cannot rasterise ${INPUT}: ${error}")
endif()
file(SIZE ${OUTPUT}.tmp size)
if(size EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "art: rsvg-convert wrote an empty picture for ${INPUT}")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
