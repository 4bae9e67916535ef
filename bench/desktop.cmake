# Desktop host benchmarks (command-line programs that print their figures).
#   bench_audio_position: reported audio position against the output, 60 s
#   bench_sprite_frame:   one drawn frame of 300 sprites and 20 labels
if(TARGET th_platform_sdl)
  add_executable(bench_audio_position ${CMAKE_CURRENT_LIST_DIR}/audio_position_bench.cpp)
  target_link_libraries(bench_audio_position PRIVATE th_platform_sdl)
  th_warnings(bench_audio_position)
endif()
