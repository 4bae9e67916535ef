# Desktop host benchmarks (command-line programs that print their figures).
#   bench_audio_position: reported audio position against the output, 60 s
#   bench_sprite_frame:   one drawn frame of 300 sprites and 20 labels
if(TARGET th_platform_sdl)
  add_executable(bench_audio_position ${CMAKE_CURRENT_LIST_DIR}/audio_position_bench.cpp)
  target_link_libraries(bench_audio_position PRIVATE th_platform_sdl)
  th_warnings(bench_audio_position)

  add_executable(bench_sprite_frame ${CMAKE_CURRENT_LIST_DIR}/sprite_frame_bench.cpp)
  target_link_libraries(bench_sprite_frame PRIVATE th_platform_sdl)
  target_compile_definitions(bench_sprite_frame PRIVATE TARNHILL_BENCH_ASSETS="${TARNHILL_ASSET_OUT}")
  th_warnings(bench_sprite_frame)
  if(TARGET bake_art AND TARGET bake_fonts)
    add_dependencies(bench_sprite_frame bake_art bake_fonts)
  endif()
endif()
