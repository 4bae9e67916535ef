# `cmake --install <build> [--prefix DIR]`: the programs in <prefix>/bin and
# everything they read at run time in <prefix>/share/tarnhill, laid out as in the
# build's asset folder. The programs find that folder from where they are
# (engine::Files::LocateAssets, srv::LocateServerFile), so the folders are fixed
# rather than taken from GNUInstallDirs: a prefix moved elsewhere as a whole keeps
# working, and nothing needs a path compiled in.
set(TARNHILL_INSTALL_DATA share/tarnhill)

foreach(program tarnhill tarnhill-server tarnhill-points tarnhill-charts)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION bin)
  endif()
endforeach()

# Baked assets come from the build; only the kinds the game reads are taken, so
# nothing half-written by an interrupted bake is shipped.
if(TARNHILL_BAKE_ASSETS)
  install(DIRECTORY ${TARNHILL_ASSET_OUT}/art/ DESTINATION ${TARNHILL_INSTALL_DATA}/art
          FILES_MATCHING PATTERN "*.png")
  install(DIRECTORY ${TARNHILL_ASSET_OUT}/music/ DESTINATION ${TARNHILL_INSTALL_DATA}/music
          FILES_MATCHING PATTERN "*.ogg" PATTERN "manifest.json")
  install(DIRECTORY ${TARNHILL_ASSET_OUT}/fonts/ DESTINATION ${TARNHILL_INSTALL_DATA}/fonts
          FILES_MATCHING PATTERN "*.otf")
  # The house ads the server's operator imports (tarnhill-server admin ads import).
  install(DIRECTORY ${TARNHILL_ASSET_OUT}/server/ads/ DESTINATION ${TARNHILL_INSTALL_DATA}/server/ads
          FILES_MATCHING PATTERN "*.png" PATTERN "*.ogv")
endif()

# Content kept in the source tree as it is read.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/charts/ DESTINATION ${TARNHILL_INSTALL_DATA}/charts
        FILES_MATCHING PATTERN "stage*.txt")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/config/ DESTINATION ${TARNHILL_INSTALL_DATA}/config)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/server/pages/
        DESTINATION ${TARNHILL_INSTALL_DATA}/server/pages)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/server/points/pages/
        DESTINATION ${TARNHILL_INSTALL_DATA}/server/points/pages)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/server/seed/
        DESTINATION ${TARNHILL_INSTALL_DATA}/server/seed)
