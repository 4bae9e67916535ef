# Music and sound effects: every score listed in assets/music/music.json is baked
# (abc2midi, FluidSynth, loudness matching, oggenc) into ${TARNHILL_ASSET_OUT}/music,
# with manifest.json naming the files for the game's loader.
#
# One build step per score, so Ninja bakes them in parallel and rebakes only a
# score whose file, settings (they are on its command line) or bake scripts changed.

set(TARNHILL_BAKE_PYTHON /usr/bin/python3 CACHE FILEPATH "Python 3 with numpy, used by the bake scripts")
set(TARNHILL_SOUNDFONT /usr/share/sounds/sf2/FluidR3_GM.sf2 CACHE FILEPATH "General MIDI soundfont for the music bake")
find_program(TARNHILL_ABC2MIDI abc2midi REQUIRED)
find_program(TARNHILL_FLUIDSYNTH fluidsynth REQUIRED)
find_program(TARNHILL_OGGENC oggenc REQUIRED)
if(NOT EXISTS ${TARNHILL_SOUNDFONT})
  message(FATAL_ERROR "Soundfont ${TARNHILL_SOUNDFONT} is missing: run scripts/install-deps.sh "
                      "(package fluid-soundfont-gm) or set TARNHILL_SOUNDFONT")
endif()
execute_process(COMMAND ${TARNHILL_BAKE_PYTHON} -c "import numpy" RESULT_VARIABLE _numpy_missing
                OUTPUT_QUIET ERROR_QUIET)
if(_numpy_missing)
  message(FATAL_ERROR "${TARNHILL_BAKE_PYTHON} cannot import numpy: run scripts/install-deps.sh "
                      "(package python3-numpy) or set TARNHILL_BAKE_PYTHON")
endif()

set(_music_src ${PROJECT_SOURCE_DIR}/assets/music)
set(_music_out ${TARNHILL_ASSET_OUT}/music)
set(_music_work ${CMAKE_CURRENT_BINARY_DIR}/music)
set(_music_script ${CMAKE_CURRENT_SOURCE_DIR}/music/bake_music.py)
set(_music_script_deps ${_music_script} ${CMAKE_CURRENT_SOURCE_DIR}/music/audio.py
    ${CMAKE_CURRENT_SOURCE_DIR}/music/smf.py)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_music_src}/music.json)
file(READ ${_music_src}/music.json _music_config)
string(JSON _music_rate GET "${_music_config}" sample_rate)
string(JSON _music_lufs GET "${_music_config}" loudness_lufs)

set(_music_outputs)
set(_music_metas)

# _th_bake_music(<json object> <kind>): one custom command for one score.
function(_th_bake_music entry kind)
  string(JSON id GET "${entry}" id)
  string(JSON score GET "${entry}" score)
  string(JSON title ERROR_VARIABLE _none GET "${entry}" title)
  if(kind STREQUAL "effect")
    string(JSON name GET "${entry}" name)
    set(file effects/${name}.ogg)
  else()
    set(file ${id}.ogg)
  endif()
  set(args --kind ${kind} --id ${id} --score ${_music_src}/${score} --file ${file}
      --out ${_music_out}/${file} --meta ${_music_work}/${id}.json --work ${_music_work}
      --rate ${_music_rate} --target-lufs ${_music_lufs} --soundfont ${TARNHILL_SOUNDFONT}
      --abc2midi ${TARNHILL_ABC2MIDI} --fluidsynth ${TARNHILL_FLUIDSYNTH} --oggenc ${TARNHILL_OGGENC})
  if(title AND NOT title MATCHES "-NOTFOUND$")
    list(APPEND args --title ${title})
  endif()
  foreach(field stage bpm bars release level_db max_seconds name)
    string(JSON value ERROR_VARIABLE err GET "${entry}" ${field})
    if(NOT err)
      string(REPLACE "_" "-" flag ${field})
      list(APPEND args --${flag} ${value})
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${_music_out}/${file} ${_music_work}/${id}.json
    COMMAND ${TARNHILL_BAKE_PYTHON} ${_music_script} piece ${args}
    DEPENDS ${_music_src}/${score} ${_music_script_deps} ${TARNHILL_SOUNDFONT}
    COMMENT "Baking music ${file} from ${score}"
    VERBATIM)
  set(_music_outputs ${_music_outputs} ${_music_out}/${file} PARENT_SCOPE)
  set(_music_metas ${_music_metas} ${_music_work}/${id}.json PARENT_SCOPE)
endfunction()

string(JSON _count LENGTH "${_music_config}" tracks)
if(_count GREATER 0)
  math(EXPR _last "${_count} - 1")
  foreach(i RANGE ${_last})
    string(JSON _entry GET "${_music_config}" tracks ${i})
    _th_bake_music("${_entry}" stage)
  endforeach()
endif()

string(JSON _title_type TYPE "${_music_config}" title)
if(_title_type STREQUAL "OBJECT")
  string(JSON _entry GET "${_music_config}" title)
  _th_bake_music("${_entry}" loop)
endif()

string(JSON _count LENGTH "${_music_config}" effects)
if(_count GREATER 0)
  math(EXPR _last "${_count} - 1")
  foreach(i RANGE ${_last})
    string(JSON _entry GET "${_music_config}" effects ${i})
    _th_bake_music("${_entry}" effect)
  endforeach()
endif()

add_custom_command(
  OUTPUT ${_music_out}/manifest.json
  COMMAND ${TARNHILL_BAKE_PYTHON} ${_music_script} manifest --out ${_music_out}/manifest.json
          --rate ${_music_rate} --target-lufs ${_music_lufs} ${_music_metas}
  DEPENDS ${_music_metas} ${_music_script_deps}
  COMMENT "Writing music manifest"
  VERBATIM)

add_custom_target(bake_music ALL DEPENDS ${_music_outputs} ${_music_out}/manifest.json)
