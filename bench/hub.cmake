# bench_hub: the game as `tarnhill` assembles it without --stage (the title,
# the play screen and the scene switch between them).
#   BM_SwitchWorstFrame      the worst frame's game logic (drawing and the    < 2 ms
#                            screenshot's capture left out) over full
#                            switches title -> stage -> title, headless
#   BM_HubDesktopMemoryStage7 resident memory while the desktop host plays    < 130 MB
#                            stage 7 chosen in the game, with every stage's
#                            track opened (needs a display: make bench runs
#                            it under Xvfb)
if(TARGET benchmark::benchmark AND TARGET th_app)
  th_game_bench(bench_hub ${CMAKE_CURRENT_LIST_DIR}/hub_bench.cpp)
endif()
