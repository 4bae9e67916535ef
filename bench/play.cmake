# bench_play: the play scene's budgets, on the real scene as `tarnhill --stage`
# assembles it.
#   BM_StageStartToFirstTap building the play screen of stage 7 to the    < 30 ms
#                           first frame a tap starts the run (headless)
#   BM_BuildStaircase/7     building stage 7's staircase (1,156 steps)    < 5 ms
#   BM_PlayFrame            one frame in the middle of a run of stage 7   < 100 us
#   BM_AutoplayStage7       a whole autoplayed run of stage 7, headless   < 1 s wall
#   BM_DesktopMemoryStage7  resident memory while the desktop host plays  < 130 MB
#                           stage 7 with SDL's default renderer (needs a
#                           display: make bench runs it under Xvfb)
if(TARGET benchmark::benchmark AND TARGET th_app)
  th_game_bench(bench_play ${CMAKE_CURRENT_LIST_DIR}/play_bench.cpp)
endif()
