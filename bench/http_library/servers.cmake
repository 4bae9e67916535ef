# The per-library load servers: never part of `all`, so a missing library or a
# change in one never touches the normal build; bench/http_library.sh builds
# them with the target http_library_servers.
set(TH_HTTP_LIBRARY_DIR ${CMAKE_CURRENT_LIST_DIR})
find_package(Boost 1.74 QUIET)
pkg_check_modules(BENCH_H2O QUIET IMPORTED_TARGET libh2o-evloop)
pkg_check_modules(BENCH_EVENT QUIET IMPORTED_TARGET libevent)

add_custom_target(http_library_servers)

function(th_http_library_server name source)
  add_executable(${name} EXCLUDE_FROM_ALL ${TH_HTTP_LIBRARY_DIR}/${source}
    ${TH_HTTP_LIBRARY_DIR}/load_lookup.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE PkgConfig::SQLITE3 Threads::Threads ${ARGN})
  th_warnings(${name})
  add_dependencies(http_library_servers ${name})
endfunction()

if(Boost_FOUND)
  th_http_library_server(bench_http_beast beast_load_server.cpp Boost::headers)
endif()
if(BENCH_H2O_FOUND)
  th_http_library_server(bench_http_h2o h2o_load_server.cpp PkgConfig::BENCH_H2O)
endif()
if(BENCH_EVENT_FOUND)
  th_http_library_server(bench_http_evhttp evhttp_load_server.cpp PkgConfig::BENCH_EVENT)
endif()
