# bench_treasure: a frame with the treasure panel open (the title scene is not
# part of it): the common objects, the panel frame and the panel turning.
#   BM_TreasureTurningFrame   one frame of the turning ring, three boxes open   < 100 us
#   BM_TreasureOpenAllFrame   the frames of open-all runs, reveals included     < 100 us
#                             (mean; the slowest frame is printed as well)
#   BM_TreasureBoxPurchase    the release of one box: lottery, stored unlocks   (no budget)
#                             and price, counter and box shown
if(TARGET benchmark::benchmark AND TARGET th_frontend AND TARGET th_platform_headless)
  add_executable(bench_treasure ${CMAKE_CURRENT_LIST_DIR}/treasure_bench.cpp)
  target_link_libraries(bench_treasure PRIVATE th_frontend th_platform_headless benchmark::benchmark)
  th_warnings(bench_treasure)
endif()
