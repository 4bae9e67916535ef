# bench_ads: what a banner of the desktop ad networks costs the game.
#   BM_PlayFrame/banner:0   one frame in the middle of a run of stage 7
#   BM_PlayFrame/banner:1   the same with the full network's banner shown
#                           (house ad from the real tarnhill-server on
#                           loopback); the difference is the banner's cost in
#                           game logic                                  < 50 us
if(TARGET benchmark::benchmark AND TARGET th_app AND TARGET th_server)
  th_game_bench(bench_ads ${CMAKE_CURRENT_LIST_DIR}/ads_bench.cpp)
  target_sources(bench_ads PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/server/support/server_fixture.cpp
    ${PROJECT_SOURCE_DIR}/tests/server/support/postgres_cluster.cpp
    ${PROJECT_SOURCE_DIR}/tests/server/support/process.cpp)
  target_include_directories(bench_ads PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(bench_ads PRIVATE th_server PkgConfig::HTTPLIB GTest::gtest)
  if(TARGET bake_ads)
    add_dependencies(bench_ads bake_ads)
  endif()
endif()
