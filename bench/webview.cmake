# bench_webview: creating an embedded web view to its page-finished callback for
# the local help page from a loopback server, offscreen on the headless host
# under Xvfb (started by the benchmark when there is no display). Reported, no
# budget.
if(TARGET benchmark::benchmark AND TARGET th_platform_headless AND TARGET th_server)
  add_executable(bench_webview ${CMAKE_CURRENT_LIST_DIR}/bench_webview.cpp)
  target_link_libraries(bench_webview PRIVATE th_platform_headless th_server benchmark::benchmark PkgConfig::HTTPLIB)
  target_include_directories(bench_webview PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(bench_webview PRIVATE
    TARNHILL_BENCH_PAGES="${PROJECT_SOURCE_DIR}/server/pages")
  th_warnings(bench_webview)
endif()
