# bench_engine: one engine frame of a 1,500-object scene (150 drawn, 20 tweens,
# 5 routines, one touch area) on the headless host, with heap allocations
# counted per steady frame. Exits non-zero if a steady frame allocates.
if(TARGET benchmark::benchmark AND TARGET th_platform_headless)
  add_executable(bench_engine ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp)
  target_link_libraries(bench_engine PRIVATE th_platform_headless benchmark::benchmark)
  th_warnings(bench_engine)
endif()
