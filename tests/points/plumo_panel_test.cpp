// The mission panel on the title, opened by the point button: the look of each
// state as the player sees it, refreshed every frame, the video button, and
// the portal link.
#include <gtest/gtest.h>

#include "data/date_text.h"
#include "data/device_locale.h"
#include "data/stored_keys.h"
#include "platform/system/settings.h"
#include "points/points_build.h"
#include "points/points_scene.h"

namespace points_test {
namespace {

class MissionPanel : public PointsScene {
  protected:
    void SetUp() override {
        PointsScene::SetUp();
        loadedHook_ = CmnMng::rewardVideoLoaded.Add(
            [this](bool& loaded) { loaded = loaded || videoLoaded_; });
    }
    void TearDown() override {
        CmnMng::rewardVideoLoaded.Remove(loadedHook_);
        PointsScene::TearDown();
    }
    static void SetPlayedOn(int day) {
        engine::Settings::SetString(
            std::string(Key::recRewardPlayTime),
            DateText::Format(std::chrono::year{2026} / std::chrono::May /
                                 std::chrono::day{static_cast<unsigned>(day)},
                             DeviceLocale()));
    }
    bool videoLoaded_ = false;
    std::uint64_t loadedHook_ = 0;
};

TEST_F(MissionPanel, SignedOutItAsksForASignIn) {
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(TitleRevealed());
    if (Shown(sdk_->InfomationObj.Get())) {
        Press(points::kInfoCloseButton);
    }
    ASSERT_NO_FATAL_FAILURE(OpenPanel());
    EXPECT_EQ(Look(), std::string("discript=") + PlumoMng::kSignInText +
                          "|ungained=" + PlumoMng::kNoPointsText + "|");
    EXPECT_TRUE(CmnMng::processFlag);
    EXPECT_TRUE(DataMng::cmnCover->Enabled());
    // The link opens the portal.
    Press(points::kPanelLinkButton);
    EXPECT_TRUE(sdk_->showFlag);
    sdk_->Hide();
    host_->Step(30);
    Press(points::kPanelCloseButton);
    EXPECT_FALSE(Shown(panel_->Owner()));
    EXPECT_FALSE(CmnMng::processFlag);
    EXPECT_FALSE(DataMng::cmnCover->Enabled());
}

TEST_F(MissionPanel, EachStateOfTheMissions) {
    StoreSignIn("u1", "tok1");
    stand_->SetPoints("u1", 12345);
    SetPlayedOn(9);  // yesterday
    videoLoaded_ = true;
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(TitleRevealed());
    ASSERT_TRUE(Answered(3));
    ASSERT_NO_FATAL_FAILURE(OpenPanel());
    ASSERT_TRUE(Answered(4));  // the panel asks for the points again
    host_->Step(1);
    const std::string points = "ungained=未獲得ポイント：12,345pt|";
    // No run today: the play prompt, even with a video ready.
    EXPECT_EQ(Look(), std::string("discript=") + PlumoMng::kPlayText + "|" + points);
    Press(points::kPanelCloseButton);

    // A run reported today, no video ready: the no-video line.
    SetPlayedOn(10);
    videoLoaded_ = false;
    ASSERT_NO_FATAL_FAILURE(OpenPanel());
    host_->Step(1);
    EXPECT_EQ(Look(), std::string("discript=") + PlumoMng::kNoVideoText + "|" + points);
    // A video finishes loading: the button shows in the next frame.
    videoLoaded_ = true;
    host_->Step(1);
    EXPECT_EQ(Look(), std::string("count=") + PlumoMng::kWatchText + "|" + points + "video|");

    // Watching it completes the video mission: the cleared look, with the
    // points the stand-in gives for a completed mission (10) counted in.
    int plays = ads_.videoPlay;
    Press(points::kPanelVideoButton);
    EXPECT_EQ(CmnMng::RewardType, "PlumoVideo");
    EXPECT_EQ(ads_.videoPlay, plays + 1);
    const std::size_t before = stand_->Answered();
    CmnMng::plumoVideoReward.Call();
    ASSERT_TRUE(Answered(before + 3));  // the action, the panel's and the client's points
    host_->Step(1);
    EXPECT_EQ(Look(), std::string("count=") + PlumoMng::kTomorrowText +
                          "|ungained=未獲得ポイント：12,355pt|clear|");

    // A caution from the portal signs out: the next frame asks for a sign-in.
    sdk_->SignOut();
    host_->Step(1);
    EXPECT_EQ(Look(), std::string("discript=") + PlumoMng::kSignInText +
                          "|ungained=" + PlumoMng::kNoPointsText + "|clear|");
}

TEST_F(MissionPanel, PointsAreGroupedWithTheLocalesSeparator) {
    struct Case {
        const char* language;
        int points;
        const char* text;
    };
    const Case cases[] = {
        {"Japanese", 12345, "未獲得ポイント：12,345pt"},
        {"English", 1234567, "未獲得ポイント：1,234,567pt"},
        {"Japanese", 999, "未獲得ポイント：999pt"},
        {"German", 12345, "未獲得ポイント：12.345pt"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(engine::Device::ApplyOverride("language", c.language));
        EXPECT_EQ(PlumoMng::PointsText(c.points), c.text) << c.language;
    }
}

}  // namespace
}  // namespace points_test
