# bench_charts: reading and checking all 11 stage charts from their files (what the game
# does once at start-up), and the same from text already in memory. Budget: under 5 ms
# for all 11 together.
if(TARGET benchmark::benchmark AND TARGET th_play)
  add_executable(bench_charts ${CMAKE_CURRENT_LIST_DIR}/charts_bench.cpp)
  target_link_libraries(bench_charts PRIVATE th_play benchmark::benchmark)
  target_compile_definitions(bench_charts PRIVATE
    TARNHILL_BENCH_CHARTS="${PROJECT_SOURCE_DIR}/assets/charts")
  th_warnings(bench_charts)
endif()
