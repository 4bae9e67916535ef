// The managers' object with the common manager and the three ad adapters on
// the headless host, over the test double of the ad networks, with the ad IDs
// of the configuration set to known values.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/DataMng.h"
#include "platform/engine/object.h"
#include "platform/headless/headless_host.h"
#include "platform/system/config.h"
#include "platform/system/device.h"
#include "platform/system/log.h"
#include "services/BasicAdMng.h"
#include "services/CmnMng.h"
#include "services/FullAdMng.h"
#include "services/VideoAdMng.h"
#include "support/ad_network_double.h"
#include "support/headless_scene.h"

namespace ad_test {

using engine::AdKind;

// The IDs this fixture configures, per platform.
struct Ids {
    std::string fullBanner, fullRectangle, fullInterstitial, fullVideo;
    std::string basicBanner, basicRectangle, basicInterstitial, placement;
};
inline const Ids kAndroid{"t.and.banner", "t.and.rect", "t.and.inter", "t.and.video",
                          "510001",       "510002",     "510003",      "610001"};
inline const Ids kIphone{"t.ios.banner", "t.ios.rect", "t.ios.inter", "t.ios.video",
                         "520001",       "520002",     "520003",      "620001"};

class AdFixture : public tarnhill_test::HeadlessScene {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenDataFolder("ads"));
        for (const auto& [platform, ids] :
             {std::pair{"Android", &kAndroid}, std::pair{"IPhone", &kIphone}}) {
            const std::string p = platform;
            engine::Config::Set("FullAd." + p + ".BannerId", ids->fullBanner);
            engine::Config::Set("FullAd." + p + ".RectangleId", ids->fullRectangle);
            engine::Config::Set("FullAd." + p + ".InterstitialId", ids->fullInterstitial);
            engine::Config::Set("FullAd." + p + ".RewardedId", ids->fullVideo);
            engine::Config::Set("BasicAd." + p + ".BannerLocationId", ids->basicBanner);
            engine::Config::Set("BasicAd." + p + ".RectangleLocationId", ids->basicRectangle);
            engine::Config::Set("BasicAd." + p + ".InterstitialLocationId", ids->basicInterstitial);
            engine::Config::Set("VideoAd." + p + ".PlacementId", ids->placement);
        }
        FullAdMng::FullAdFlag = false;
        FullAdMng::FullAdVideoFlag = false;
        VideoAdMng::videoLoaded = false;
        VideoAdMng::videoComplete = false;
        CmnMng::RewardType.clear();
        CmnMng::InstCnt = 0;
        DataMng::Area = "";
        net_ = &tarnhill_test::FakeAdNetworks::Install();
    }

    void TearDown() override {
        host_.reset();
        engine::AdNetworks::SetActive(nullptr);
        engine::Config::Clear();
        FullAdMng::FullAdFlag = false;
        FullAdMng::FullAdVideoFlag = false;
        VideoAdMng::videoLoaded = false;
        VideoAdMng::videoComplete = false;
        DataMng::Area = "";
        CloseDataFolder();
    }

    // The host and the managers' object, after its first frame.
    void Build() {
        host_ = std::make_unique<engine::HeadlessHost>();
        engine::Object* managers = engine::Object::Create("Managers");
        managers->AddComponent<CmnMng>();
        full_ = managers->AddComponent<FullAdMng>();
        basic_ = managers->AddComponent<BasicAdMng>();
        basic_->extraBottomSpace = &addBot_;
        video_ = managers->AddComponent<VideoAdMng>();
        host_->Step();
    }

    // Runs frames until the network's answers (and the adapters' reactions)
    // have come in.
    void Settle(int frames = 6) { host_->Step(frames); }

    tarnhill_test::FakeAdNetworks* net_ = nullptr;
    FullAdMng* full_ = nullptr;
    BasicAdMng* basic_ = nullptr;
    VideoAdMng* video_ = nullptr;
    int addBot_ = 0;
};

// Counts the calls of one hook list while it lives.
template <typename... Args>
class HookCount {
  public:
    explicit HookCount(engine::HookList<Args...>& hook) : hook_(hook) {
        id_ = hook_.Add([this](Args...) { ++calls; });
    }
    ~HookCount() { hook_.Remove(id_); }
    HookCount(const HookCount&) = delete;
    HookCount& operator=(const HookCount&) = delete;
    int calls = 0;

  private:
    engine::HookList<Args...>& hook_;
    typename engine::HookList<Args...>::Id id_ = 0;
};

}  // namespace ad_test
