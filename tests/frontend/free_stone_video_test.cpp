// The title's free-stone button with the real ad adapters over the ad
// networks' test double: the button's cover goes once the video network has a
// video, a video watched to the end adds the stones once, one closed early
// adds none.
#include <gtest/gtest.h>

#include <string>

#include "data/property_check.h"
#include "frontend/StartMenu.h"
#include "platform/system/config.h"
#include "platform/system/settings.h"
#include "services/FullAdMng.h"
#include "services/VideoAdMng.h"
#include "support/ad_network_double.h"
#include "title_scene_support.h"

namespace {

using engine::Settings;
using title_test::TitleFixture;

class FreeStoneVideo : public TitleFixture, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        TitleFixture::SetUp();
        engine::Config::Set("VideoAd.Android.PlacementId", "610001");
        FullAdMng::FullAdFlag = false;
        FullAdMng::FullAdVideoFlag = false;
        VideoAdMng::videoLoaded = false;
        VideoAdMng::videoComplete = false;
        net_ = &tarnhill_test::FakeAdNetworks::Install();
    }
    void TearDown() override {
        TitleFixture::TearDown();
        engine::AdNetworks::SetActive(nullptr);
        engine::Config::Clear();
        VideoAdMng::videoLoaded = false;
        PropertyCheck::rewardStone = PropertyCheck::kDefaultRewardStone;
    }
    tarnhill_test::FakeAdNetworks* net_ = nullptr;
};

// The server's reward per video: none given (the default 3) or its own.
TEST_P(FreeStoneVideo, WatchedVideoAddsRewardStoneExactlyOnce) {
    const int serverReward = GetParam();
    const int reward = serverReward > 0 ? serverReward : 3;
    Settings::SetInt("recStoneCnt", 40);
    Build();
    // As the property answer would set it, after the check began.
    if (serverReward > 0) {
        PropertyCheck::rewardStone = serverReward;
    }
    engine::Object* cover = Find("FreeStoneBtn")->GetComponent<StartMenu>()->InstObj[0].Get();
    host_->Step(2);
    EXPECT_TRUE(cover->ActiveSelf());
    // The start-up starts the video network; the cover goes with its video.
    VideoAdMng::mng->Init();
    ASSERT_TRUE(StepUntil([&] { return !cover->ActiveSelf(); }, 30));

    Click("FreeStoneBtn");
    EXPECT_EQ(CmnMng::RewardType, "FreeStone");
    ASSERT_TRUE(net_->video.showing);
    // The completion reported twice still pays once.
    net_->video.FinishVideo(true, 2);
    host_->Step(3);
    EXPECT_EQ(Settings::GetInt("recStoneCnt"), 40 + reward);

    // The next video is loaded; one closed early pays nothing.
    ASSERT_TRUE(StepUntil([&] { return !cover->ActiveSelf(); }, 30));
    Click("FreeStoneBtn");
    ASSERT_TRUE(net_->video.showing);
    net_->video.FinishVideo(false);
    host_->Step(3);
    EXPECT_EQ(Settings::GetInt("recStoneCnt"), 40 + reward);
}

INSTANTIATE_TEST_SUITE_P(Rewards, FreeStoneVideo, ::testing::Values(0, 5));

}  // namespace
