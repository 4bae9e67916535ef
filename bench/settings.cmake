# bench_settings: one committed settings write (int, string, float), a read, and a
# flush, on a real SQLite file in a scratch folder. Budget: a write under 50 us.
if(TARGET benchmark::benchmark AND TARGET th_platform)
  add_executable(bench_settings ${CMAKE_CURRENT_LIST_DIR}/settings_bench.cpp)
  target_link_libraries(bench_settings PRIVATE th_platform benchmark::benchmark)
  th_warnings(bench_settings)
endif()
