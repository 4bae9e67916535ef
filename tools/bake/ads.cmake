# House ads: banner, rectangle and interstitial pictures and a rewarded video
# for every listed app of the development seed, made by ads/make_house_ads.py
# into ${TARNHILL_ASSET_OUT}/server/ads, where `tarnhill-server admin ads
# import` (and scripts/play.sh) takes them from.
find_program(TARNHILL_GST_LAUNCH gst-launch-1.0)
if(NOT TARNHILL_GST_LAUNCH)
  message(FATAL_ERROR "gst-launch-1.0 is missing: run scripts/install-deps.sh "
                      "(packages gstreamer1.0-tools, gstreamer1.0-plugins-base and -good)")
endif()

set(_ads_seed ${PROJECT_SOURCE_DIR}/server/seed/dev-seed.json)
set(_ads_script ${CMAKE_CURRENT_SOURCE_DIR}/ads/make_house_ads.py)
set(_ads_out ${TARNHILL_ASSET_OUT}/server/ads)
set(_ads_stamp ${CMAKE_CURRENT_BINARY_DIR}/house_ads.stamp)

add_custom_command(
  OUTPUT ${_ads_stamp}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_ads_out}
  COMMAND ${TARNHILL_BAKE_PYTHON} ${_ads_script} ${_ads_seed} ${_ads_out}
  COMMAND ${CMAKE_COMMAND} -E touch ${_ads_stamp}
  DEPENDS ${_ads_seed} ${_ads_script}
  COMMENT "Making the house ads of the seed's apps"
  VERBATIM)

add_custom_target(bake_ads ALL DEPENDS ${_ads_stamp})
