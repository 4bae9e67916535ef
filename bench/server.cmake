# bench_server_load: the real tarnhill-server on loopback, pinned to two cores, under
# 64 keep-alive connections mixing transfer saves and loads, on SQLite and on a
# throwaway PostgreSQL cluster. Prints requests per second and latency percentiles
# per back end, then reads every acknowledged save back. Budget (SQLite, 2 cores):
# at least 10,000 loads per second with p99 under 10 ms.
if(TARGET tarnhill-server)
  add_executable(bench_server_load ${CMAKE_CURRENT_LIST_DIR}/server_load.cpp
    ${PROJECT_SOURCE_DIR}/tests/server/support/process.cpp
    ${PROJECT_SOURCE_DIR}/tests/server/support/postgres_cluster.cpp)
  target_include_directories(bench_server_load PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(bench_server_load PRIVATE PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto
    Threads::Threads)
  target_compile_definitions(bench_server_load PRIVATE
    TARNHILL_SERVER_BINARY="$<TARGET_FILE:tarnhill-server>"
    TARNHILL_SERVER_PAGES="${PROJECT_SOURCE_DIR}/server/pages")
  add_dependencies(bench_server_load tarnhill-server)
  th_warnings(bench_server_load)
endif()
