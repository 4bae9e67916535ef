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
  add_executable(bench_hub ${CMAKE_CURRENT_LIST_DIR}/hub_bench.cpp)
  target_link_libraries(bench_hub PRIVATE th_app benchmark::benchmark)
  target_compile_definitions(bench_hub PRIVATE TARNHILL_BENCH_ASSETS="${TARNHILL_ASSET_OUT}")
  th_warnings(bench_hub)
  foreach(bake bake_art bake_fonts bake_music)
    if(TARGET ${bake})
      add_dependencies(bench_hub ${bake})
    endif()
  endforeach()
endif()
