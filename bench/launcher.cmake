# bench_launcher: the launcher's start-up chain (country, common information,
# properties, notice) against the real tarnhill-server on loopback, headless,
# from the chain's first request to its hand-over to the second start-up
# phase. What follows the hand-over until the title shows is fixed waits
# (FinishInit's 2 s, the cover's fade), left out.
#   BM_LauncherChain      one whole chain, wall clock                     < 50 ms
#                         (counters: the start's first chain, which begins
#                         while the game is still being built, in all and
#                         from the end of the build; the worst chain)
if(TARGET benchmark::benchmark AND TARGET th_app AND TARGET th_server)
  th_game_bench(bench_launcher ${CMAKE_CURRENT_LIST_DIR}/launcher_bench.cpp)
  target_sources(bench_launcher PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/server/support/server_fixture.cpp
    ${PROJECT_SOURCE_DIR}/tests/server/support/postgres_cluster.cpp
    ${PROJECT_SOURCE_DIR}/tests/server/support/process.cpp)
  target_include_directories(bench_launcher PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(bench_launcher PRIVATE th_server PkgConfig::HTTPLIB GTest::gtest)
  # The server's pages, found as the tests find them.
  target_compile_definitions(bench_launcher PRIVATE TARNHILL_SOURCE="${PROJECT_SOURCE_DIR}")
endif()
