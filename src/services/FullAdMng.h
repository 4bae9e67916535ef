// The adapter of the full ad network (banners, 300 x 250 rectangles,
// interstitials and rewarded videos). It sits on the managers' object beside
// CmnMng, which decides per request whether this network or a fall-back
// serves (CmnMng.h). A unit of this network that fails to load hands its kind
// of ad to the basic network until the game is started again; a failed video
// hands rewarded videos to the video network.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/services/ad_networks.h"

class FullAdMng : public engine::Component {
  public:
    // The instance; set each time the component is enabled.
    static FullAdMng* mng;

    // The launcher's server's choice: the full network serves banners,
    // rectangles and interstitials (FullAdFlag) and rewarded videos
    // (FullAdVideoFlag). Marlo::FullAdFlag and Marlo::FullAdVideoFlag are the
    // same variables, which the launcher writes.
    static bool FullAdFlag;
    static bool FullAdVideoFlag;

    // The current banner and rectangle views; none until first requested.
    std::unique_ptr<engine::FullAdUnit> bannerView;
    std::unique_ptr<engine::FullAdUnit> rectangleView;
    // The current interstitial, and the network's one rewarded-video object
    // (set by InitVideoReward).
    std::unique_ptr<engine::FullAdUnit> interstitial;
    engine::FullAdUnit* rewardBasedVideo = nullptr;

    // The last load of that unit failed; false each time the component is
    // enabled. CmnMng reads them at every request.
    bool bannerFailed = false;
    bool rectangleFailed = false;
    bool interstitialFailed = false;
    // A rewarded video is ready; false each time the component is enabled.
    bool videoLoaded = false;
    // The last video earned its reward.
    bool videoComplete = false;

    FullAdMng() = default;
    // One per game: never cloned.
    FullAdMng(const FullAdMng&) = delete;

    // Shows the existing banner (rectangle) view, or requests one.
    void ShowBannar();
    void ShowRectangle();
    // Hides the banner (rectangle) view, also one still loading.
    void HideBanner();
    void HideRectangle();
    // Loads a new interstitial in place of the current one.
    void RequestInterstitial();
    // Subscribes to the rewarded-video events and loads the first video.
    void InitVideoReward();

    void OnEnable() override;
    void OnDestroy() override;
    void Update() override;

  private:
    void RequestBanner();
    void RequestRectangle();
    struct AnchoredUnit;
    void RequestAnchored(const AnchoredUnit& unit);
    void RequestVideo();
    // A unit is never deleted inside one of its own events: it is destroyed
    // at once and freed in the next Update.
    void Retire(std::unique_ptr<engine::FullAdUnit>& unit);

    std::vector<std::unique_ptr<engine::FullAdUnit>> retired_;
    // Whether the banner (rectangle) should be on screen once its ad arrives.
    bool bannerWanted_ = false;
    bool rectangleWanted_ = false;
};
