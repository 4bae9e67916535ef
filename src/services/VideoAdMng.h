// The adapter of the video ad network (rewarded videos only): one placement,
// nine events. A failed load, a failed show or an expired video is followed at
// once by a new load; a video watched to the end gives its reward through
// CmnMng::GetReward and the next one is loaded.
#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/services/ad_networks.h"

class VideoAdMng : public engine::Component {
  public:
    // The instance; set each time the component is enabled.
    static VideoAdMng* mng;
    // A video is ready; the last video was watched to the end.
    static bool videoLoaded;
    static bool videoComplete;

    VideoAdMng() = default;
    VideoAdMng(const VideoAdMng&) = delete;

    // Initialises the network with the placement, registers for its events
    // and starts loading.
    void Init();
    // Plays the loaded video (CmnMng::RewardVideoPlay decides when).
    void Show();

    void OnEnable() override;
    void OnDestroy() override;

    // The log line of one event: its name, the placement and what the network
    // gave with it.
    static std::string EventLine(const engine::VideoAdEventInfo& info);

  private:
    void OnEvent(const engine::VideoAdEventInfo& info);
    void Load();

    std::string placementId_;
};
