# bench_treasure: frames with the treasure panel open.
#   BM_TitleTreasureFrame     one frame of the title scene with the panel       < 100 us
#                             open from the dressing panel, ring turning
#   BM_TreasureTurningFrame   the same on a bare panel frame (no title around   < 100 us
#                             it), three boxes open
#   BM_TreasureOpenAllFrame   the frames of open-all runs, reveals included     < 100 us
#                             (mean; the slowest frame is printed as well)
#   BM_TreasureBoxPurchase    the release of one box: lottery, stored unlocks   (no budget)
#                             and price, counter and box shown
if(TARGET benchmark::benchmark AND TARGET th_app)
  th_game_bench(bench_treasure ${CMAKE_CURRENT_LIST_DIR}/treasure_bench.cpp)
endif()
