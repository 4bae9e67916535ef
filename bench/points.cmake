# bench_point_load: the real tarnhill-points on SQLite, pinned to two cores,
# under 64 keep-alive connections from wrk: the game's "Yet" (a read) and
# "Action" (a write) requests with a signed-in player's token. Prints requests
# per second and the latency percentiles wrk measured.
if(TARGET tarnhill-points)
  add_executable(bench_point_load ${CMAKE_CURRENT_LIST_DIR}/point_load.cpp
    ${PROJECT_SOURCE_DIR}/tests/server/support/process.cpp)
  target_include_directories(bench_point_load PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(bench_point_load PRIVATE th_point_service PkgConfig::HTTPLIB)
  target_compile_definitions(bench_point_load PRIVATE
    TARNHILL_POINTS_BINARY="$<TARGET_FILE:tarnhill-points>"
    TARNHILL_POINT_PAGES="${PROJECT_SOURCE_DIR}/server/points/pages")
  add_dependencies(bench_point_load tarnhill-points)
  th_warnings(bench_point_load)
endif()
