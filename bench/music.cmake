# bench_music: the music clock's per-frame update on the headless host (read-out off),
# in nanoseconds per frame and heap allocations per frame.
if(TARGET benchmark::benchmark AND TARGET th_music AND TARGET th_platform_headless)
  add_executable(bench_music ${CMAKE_CURRENT_LIST_DIR}/music_bench.cpp)
  target_link_libraries(bench_music PRIVATE th_music th_platform_headless benchmark::benchmark)
  th_warnings(bench_music)
endif()
