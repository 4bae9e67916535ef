// The common manager's ad routing over the ad networks' test double: which
// network each start-up request and each later request goes to, the result's
// counted interstitial, and what each kind of rewarded video gives.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "data/property_check.h"
#include "services/ad_support.h"

namespace ad_test {
namespace {

using tarnhill_test::AdFill;

// AdInit with each choice of the launcher's server.
struct InitCase {
    const char* name;
    bool fullAd;
    bool fullVideo;
};

class AdInitRouting : public AdFixture, public ::testing::WithParamInterface<InitCase> {};

TEST_P(AdInitRouting, StartsTheChosenNetworks) {
    const InitCase& c = GetParam();
    FullAdMng::FullAdFlag = c.fullAd;
    FullAdMng::FullAdVideoFlag = c.fullVideo;
    Build();
    HookCount<> started(CmnMng::adNetworksInit);
    CmnMng::InstCnt = 5;
    CmnMng::mng->AdInit();
    EXPECT_EQ(CmnMng::InstCnt, 0);
    EXPECT_EQ(started.calls, 1);
    EXPECT_EQ(net_->full.Created(AdKind::Banner), c.fullAd ? 1 : 0);
    EXPECT_EQ(net_->full.Created(AdKind::Interstitial), c.fullAd ? 1 : 0);
    EXPECT_EQ(net_->basic.Of(AdKind::Banner) != nullptr, !c.fullAd);
    EXPECT_EQ(net_->basic.Of(AdKind::Interstitial) != nullptr, !c.fullAd);
    EXPECT_EQ(net_->full.videoSubscriptions, c.fullVideo ? 1 : 0);
    EXPECT_EQ(net_->video.inits, c.fullVideo ? 0 : 1);
    Settle();
    // The banner is up on whichever network serves it.
    EXPECT_TRUE(c.fullAd ? net_->full.BannerVisible() : net_->basic.Visible(AdKind::Banner));
    EXPECT_TRUE(CmnMng::RewardVideoLoaded());
}

INSTANTIATE_TEST_SUITE_P(Choices, AdInitRouting,
                         ::testing::Values(InitCase{"BasicAndVideo", false, false},
                                           InitCase{"FullForAll", true, true},
                                           InitCase{"FullAdsVideoNetwork", true, false},
                                           InitCase{"BasicAdsFullVideo", false, true}),
                         [](const auto& tp) { return std::string(tp.param.name); });

class Routing : public AdFixture {};

TEST_F(Routing, FullBannerFailedThenBasicBannerAtTheNextShowAndHideHidesIt) {
    FullAdMng::FullAdFlag = true;
    net_->full.fills[AdKind::Banner] = AdFill{false, "No fill"};
    // The basic network has no banner to give at first: the unit is set up
    // by the failure handler and keeps loading.
    net_->basic.fills[AdKind::Banner] = AdFill{false, "no ad"};
    Build();
    HookCount<> shown(CmnMng::bannerShow);
    HookCount<> hidden(CmnMng::bannerHide);
    CmnMng::ShowBannerAd();
    Settle();
    auto* unit = net_->basic.Of(AdKind::Banner);
    ASSERT_NE(unit, nullptr);
    EXPECT_FALSE(unit->visible);
    EXPECT_GT(unit->loads, 1);  // reloaded at once after each failure
    net_->basic.fills[AdKind::Banner] = AdFill{};
    Settle();
    EXPECT_TRUE(unit->visible);
    CmnMng::HideBannerAd();
    EXPECT_FALSE(unit->visible);
    CmnMng::ShowBannerAd();
    EXPECT_TRUE(unit->visible);
    EXPECT_EQ(net_->full.Created(AdKind::Banner), 1);
    // The hook lists still hear every call.
    EXPECT_EQ(shown.calls, 2);
    EXPECT_EQ(hidden.calls, 1);
}

TEST_F(Routing, WithTheFullNetworkOffEverythingGoesToTheBasicNetwork) {
    Build();
    CmnMng::ShowBannerAd();
    CmnMng::ShowRectangleAd();
    basic_->InitInterstitial();
    Settle();
    EXPECT_TRUE(net_->basic.Visible(AdKind::Banner));
    EXPECT_TRUE(net_->basic.Visible(AdKind::Rectangle));
    CmnMng::ShowInterstitial();
    EXPECT_TRUE(net_->basic.Of(AdKind::Interstitial)->showing);
    CmnMng::HideRectangleAd();
    CmnMng::HideBannerAd();
    EXPECT_FALSE(net_->basic.Visible(AdKind::Banner));
    EXPECT_FALSE(net_->basic.Visible(AdKind::Rectangle));
    EXPECT_TRUE(net_->full.units.empty());
}

TEST_F(Routing, NoVideoLoadedPlaysNothingAndGivesNothing) {
    Build();
    HookCount<> stones(CmnMng::freeStoneReward);
    CmnMng::RewardType = "FreeStone";
    EXPECT_FALSE(CmnMng::RewardVideoLoaded());
    CmnMng::RewardVideoPlay();
    Settle();
    EXPECT_EQ(net_->video.shows, 0);
    EXPECT_EQ(net_->full.video->shows, 0);
    EXPECT_EQ(stones.calls, 0);
}

TEST_F(Routing, TheVideoNetworkPlaysFirstWhenBothHaveOne) {
    Build();
    full_->InitVideoReward();
    video_->Init();
    Settle();
    ASSERT_TRUE(full_->videoLoaded && VideoAdMng::videoLoaded);
    CmnMng::RewardVideoPlay();
    EXPECT_TRUE(net_->video.showing);
    EXPECT_FALSE(net_->full.video->showing);
}

// What a completed video gives, by RewardType.
struct RewardCase {
    const char* type;
    int freeStone;
    int plumoVideo;
    int plumoDouble;
};

class Rewards : public AdFixture, public ::testing::WithParamInterface<RewardCase> {};

TEST_P(Rewards, EachTypeReachesItsReceiver) {
    const RewardCase& c = GetParam();
    Build();
    HookCount<> stones(CmnMng::freeStoneReward);
    HookCount<> plumoVideo(CmnMng::plumoVideoReward);
    std::vector<bool> doubles;
    const auto doubleHook = CmnMng::plumoDoubleReward.Add([&](bool ok) { doubles.push_back(ok); });
    video_->Init();
    Settle();
    CmnMng::RewardType = c.type;
    CmnMng::RewardVideoPlay();
    net_->video.FinishVideo(true);
    Settle();
    EXPECT_EQ(stones.calls, c.freeStone);
    EXPECT_EQ(plumoVideo.calls, c.plumoVideo);
    EXPECT_EQ(doubles, std::vector<bool>(c.plumoDouble, true));
    CmnMng::plumoDoubleReward.Remove(doubleHook);
}

INSTANTIATE_TEST_SUITE_P(Types, Rewards,
                         ::testing::Values(RewardCase{"FreeStone", 1, 0, 0},
                                           RewardCase{"PlumoVideo", 0, 1, 0},
                                           RewardCase{"PlumoDouble", 0, 0, 1},
                                           RewardCase{"GameResult", 0, 0, 0}),
                         [](const auto& tp) { return std::string(tp.param.type); });

// The result's ads over a number of runs: which runs are followed by an
// interstitial.
struct PacingCase {
    const char* name;
    const char* area;
    bool signedIn;
    int waitCnt;
    std::set<int> interstitialRuns;  // 1-based
};

void PrintTo(const PacingCase& c, std::ostream* os) {
    *os << c.name;
}

class ResultPacing : public AdFixture, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(ResultPacing, InterstitialsFollowTheCountedRuns) {
    const PacingCase& c = GetParam();
    DataMng::Area = c.area;
    Build();
    CmnMng::InstWaitCnt = c.waitCnt;
    const auto signedInHook =
        CmnMng::pointSignedIn.Add([&](bool& signedIn) { signedIn = signedIn || c.signedIn; });
    HookCount<> rectangles(CmnMng::rectangleShow);
    basic_->InitInterstitial();
    Settle();
    auto* unit = net_->basic.Of(AdKind::Interstitial);
    ASSERT_NE(unit, nullptr);
    std::set<int> shownAfter;
    constexpr int kRuns = 9;
    for (int run = 1; run <= kRuns; ++run) {
        CmnMng::ResultAdCtr();
        if (unit->showing) {
            shownAfter.insert(run);
            net_->basic.CloseInterstitial();
        }
        Settle();
    }
    EXPECT_EQ(shownAfter, c.interstitialRuns);
    // The rectangle follows every result.
    EXPECT_EQ(rectangles.calls, kRuns);
    CmnMng::pointSignedIn.Remove(signedInHook);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, ResultPacing,
    ::testing::Values(PacingCase{"JapanWait2", "JP", false, 2, {1, 4, 7}},
                      PacingCase{"JapanWait3", "JP", false, 3, {1, 5, 9}},
                      PacingCase{"JapanSignedIn", "JP", true, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                      PacingCase{"OutsideJapan", "US", false, 2, {}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(Routing, OutsideJapanALoadedVideoPlaysAfterTheRunAndGivesNothing) {
    DataMng::Area = "US";
    Build();
    HookCount<> stones(CmnMng::freeStoneReward);
    HookCount<> plumoVideo(CmnMng::plumoVideoReward);
    HookCount<> interstitials(CmnMng::interstitialShow);
    CmnMng::RewardType = "FreeStone";
    // No video yet: nothing plays.
    CmnMng::ResultAdCtr();
    EXPECT_EQ(net_->video.shows, 0);
    EXPECT_EQ(CmnMng::RewardType, "FreeStone");
    video_->Init();
    Settle();
    CmnMng::ResultAdCtr();
    EXPECT_EQ(CmnMng::RewardType, "GameResult");
    EXPECT_TRUE(net_->video.showing);
    net_->video.FinishVideo(true);
    Settle();
    EXPECT_TRUE(VideoAdMng::videoComplete);
    EXPECT_EQ(stones.calls, 0);
    EXPECT_EQ(plumoVideo.calls, 0);
    EXPECT_EQ(interstitials.calls, 0);
}

}  // namespace
}  // namespace ad_test
