// The run's end on the real play scene with the real ad adapters over the ad
// networks' test double: the banner goes as the run ends, the result brings
// the interstitial (Japan) or a loaded video (elsewhere), then the rectangle.
#include <gtest/gtest.h>

#include <string>

#include "data/DataMng.h"
#include "platform/system/config.h"
#include "play_scene_support.h"
#include "services/BasicAdMng.h"
#include "services/CmnMng.h"
#include "services/FullAdMng.h"
#include "services/VideoAdMng.h"
#include "support/ad_network_double.h"

namespace {

using engine::AdKind;
using play_test::PlaySceneFixture;

class ResultAds : public PlaySceneFixture {
  protected:
    void SetUp() override {
        PlaySceneFixture::SetUp();
        engine::Config::Set("BasicAd.Android.BannerLocationId", "510001");
        engine::Config::Set("BasicAd.Android.RectangleLocationId", "510002");
        engine::Config::Set("BasicAd.Android.InterstitialLocationId", "510003");
        engine::Config::Set("VideoAd.Android.PlacementId", "610001");
        FullAdMng::FullAdFlag = false;
        FullAdMng::FullAdVideoFlag = false;
        VideoAdMng::videoLoaded = false;
        VideoAdMng::videoComplete = false;
        CmnMng::InstCnt = 0;
        net_ = &tarnhill_test::FakeAdNetworks::Install();
    }
    void TearDown() override {
        PlaySceneFixture::TearDown();
        engine::AdNetworks::SetActive(nullptr);
        engine::Config::Clear();
        VideoAdMng::videoLoaded = false;
        DataMng::Area = "";
    }
    // The stage with a run that never turns, the banner up and the
    // interstitial and video ready, as after the start-up.
    void Start(const std::string& area) {
        Build(0, PlayAutopilot::kNoLane);
        DataMng::Area = area;
        CmnMng::ShowBannerAd();
        BasicAdMng::mng->InitInterstitial();
        VideoAdMng::mng->Init();
        host_->Step(6);
        ASSERT_TRUE(net_->basic.Visible(AdKind::Banner));
        ASSERT_TRUE(VideoAdMng::videoLoaded);
    }
    bool WaitForResult() {
        return StepUntil([this] { return scene_.ResultShown(); }, 60 * 120);
    }
    tarnhill_test::FakeAdNetworks* net_ = nullptr;
};

TEST_F(ResultAds, InJapanTheFirstResultBringsTheInterstitialThenTheRectangle) {
    ASSERT_NO_FATAL_FAILURE(Start("JP"));
    ASSERT_TRUE(WaitForResult());
    EXPECT_FALSE(net_->basic.Visible(AdKind::Banner));
    EXPECT_TRUE(net_->basic.Of(AdKind::Interstitial)->showing);
    EXPECT_EQ(CmnMng::InstCnt, 1);
    EXPECT_FALSE(net_->video.showing);
    host_->Step(6);
    EXPECT_TRUE(net_->basic.Visible(AdKind::Rectangle));
}

TEST_F(ResultAds, OutsideJapanTheResultPlaysTheLoadedVideoForNothing) {
    ASSERT_NO_FATAL_FAILURE(Start("US"));
    int stones = 0;
    const auto hook = CmnMng::freeStoneReward.Add([&] { ++stones; });
    ASSERT_TRUE(WaitForResult());
    EXPECT_FALSE(net_->basic.Visible(AdKind::Banner));
    EXPECT_FALSE(net_->basic.Of(AdKind::Interstitial)->showing);
    EXPECT_TRUE(net_->video.showing);
    EXPECT_EQ(CmnMng::RewardType, "GameResult");
    net_->video.FinishVideo(true);
    host_->Step(6);
    EXPECT_TRUE(VideoAdMng::videoComplete);
    EXPECT_EQ(stones, 0);
    EXPECT_TRUE(net_->basic.Visible(AdKind::Rectangle));
    CmnMng::freeStoneReward.Remove(hook);
}

}  // namespace
