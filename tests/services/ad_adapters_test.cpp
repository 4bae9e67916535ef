// The three ad adapters over the ad networks' test double: what each asks its
// network for, its log lines, its flags, and how a failure on the full network
// hands the kind of ad to the fall-back network.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "services/ad_ids.h"
#include "services/ad_support.h"

namespace ad_test {
namespace {

using tarnhill_test::AdFill;

class FullAds : public AdFixture {};

// The banner and the rectangle of the full network fail and fall back alike.
struct ViewCase {
    const char* name;
    AdKind kind;
    void (*show)();
    void (*hide)();
    const char* loadedLine;
    const char* failedLine;
    const std::string Ids::*fullId;
    const std::string Ids::*basicId;
    const char* basicType;
};

const ViewCase kViews[] = {
    {"Banner", AdKind::Banner, &CmnMng::ShowBannerAd, &CmnMng::HideBannerAd,
     "HandleOnBannerAdLoaded event received. MediationAdapterClassName: HouseAdapter",
     "HandleOnBannerAdFailedToLoad event received with message: ", &Ids::fullBanner,
     &Ids::basicBanner, "SP"},
    {"Rectangle", AdKind::Rectangle, &CmnMng::ShowRectangleAd, &CmnMng::HideRectangleAd,
     "HandleOnRectangleAdLoaded event received. MediationAdapterClassName: HouseAdapter",
     "HandleOnRectangleAdFailedToLoad event received with message: ", &Ids::fullRectangle,
     &Ids::basicRectangle, "RECT"},
};

class FullViews : public AdFixture, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(FullViews, LoadedViewShowsHidesAndIsReused) {
    const ViewCase& c = GetParam();
    FullAdMng::FullAdFlag = true;
    Build();
    engine::LogCapture log;
    c.show();
    ASSERT_EQ(net_->full.Created(c.kind), 1);
    EXPECT_EQ(net_->full.Live(c.kind)->loads, std::vector<std::string>{kAndroid.*c.fullId});
    EXPECT_FALSE(net_->full.BannerVisible(c.kind));  // nothing before the ad came
    Settle();
    EXPECT_TRUE(log.Contains(c.loadedLine));
    EXPECT_TRUE(net_->full.BannerVisible(c.kind));

    c.hide();
    EXPECT_FALSE(net_->full.BannerVisible(c.kind));
    // Shown again: the same view, no new request.
    c.show();
    EXPECT_TRUE(net_->full.BannerVisible(c.kind));
    EXPECT_EQ(net_->full.Created(c.kind), 1);
    EXPECT_EQ(net_->full.Live(c.kind)->loads.size(), 1u);
    // Nothing went to the basic network.
    EXPECT_EQ(net_->basic.Of(c.kind), nullptr);
}

TEST_P(FullViews, HiddenWhileLoadingStaysHidden) {
    const ViewCase& c = GetParam();
    FullAdMng::FullAdFlag = true;
    Build();
    c.show();
    c.hide();
    Settle();
    EXPECT_FALSE(net_->full.BannerVisible(c.kind));
}

TEST_P(FullViews, FailureHandsTheKindToTheBasicNetworkForGood) {
    const ViewCase& c = GetParam();
    FullAdMng::FullAdFlag = true;
    net_->full.fills[c.kind] = AdFill{false, "Request Error: No ad to show"};
    addBot_ = 90;
    Build();
    engine::LogCapture log;
    c.show();
    Settle();
    EXPECT_TRUE(log.Contains(std::string(c.failedLine) + "Request Error: No ad to show"));
    EXPECT_EQ(net_->full.Live(c.kind), nullptr);  // the failed view is gone

    // The failure handler set the basic unit up; its ad shows at once.
    auto* unit = net_->basic.Of(c.kind);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->settings.locationId, kAndroid.*c.basicId);
    EXPECT_EQ(unit->settings.type, c.basicType);
    EXPECT_EQ(unit->settings.margin[3], 45);
    EXPECT_EQ(unit->settings.receiver, "Managers");
    EXPECT_EQ(unit->setups, 1);
    EXPECT_EQ(unit->loads, 1);
    EXPECT_TRUE(unit->visible);

    c.hide();
    EXPECT_FALSE(net_->basic.Visible(c.kind));
    // The next request goes to the basic network, even once the full network
    // would fill again.
    net_->full.fills[c.kind] = AdFill{};
    c.show();
    Settle();
    EXPECT_TRUE(net_->basic.Visible(c.kind));
    EXPECT_EQ(net_->full.Created(c.kind), 1);
    c.hide();
    EXPECT_FALSE(net_->basic.Visible(c.kind));
}

INSTANTIATE_TEST_SUITE_P(Views, FullViews, ::testing::ValuesIn(kViews),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(FullAds, ClosedInterstitialIsFollowedAtOnceByANewRequest) {
    FullAdMng::FullAdFlag = true;
    Build();
    engine::LogCapture log;
    full_->RequestInterstitial();
    Settle();
    EXPECT_TRUE(log.Contains(
        "HandleOnInterstitialAdLoaded event received. MediationAdapterClassName: HouseAdapter"));
    CmnMng::ShowInterstitial();
    auto first = net_->full.Live(AdKind::Interstitial);
    ASSERT_TRUE(first->showing);

    net_->full.CloseInterstitial();
    host_->Step();  // the close arrives
    EXPECT_TRUE(first->destroyed);
    ASSERT_EQ(net_->full.Created(AdKind::Interstitial), 2);
    auto next = net_->full.Live(AdKind::Interstitial);
    EXPECT_EQ(next->loads, std::vector<std::string>{kAndroid.fullInterstitial});
    Settle();
    CmnMng::ShowInterstitial();
    EXPECT_TRUE(next->showing);
}

TEST_F(FullAds, InterstitialNotYetLoadedShowsNothing) {
    FullAdMng::FullAdFlag = true;
    Build();
    full_->RequestInterstitial();
    CmnMng::ShowInterstitial();
    EXPECT_EQ(net_->full.Live(AdKind::Interstitial)->shows, 0);
    EXPECT_EQ(net_->basic.Of(AdKind::Interstitial), nullptr);
}

TEST_F(FullAds, FailedInterstitialGoesToTheBasicNetwork) {
    FullAdMng::FullAdFlag = true;
    net_->full.fills[AdKind::Interstitial] = AdFill{false, "Network Error"};
    Build();
    engine::LogCapture log;
    full_->RequestInterstitial();
    Settle();
    EXPECT_TRUE(log.Contains(
        "HandleOnInterstitialAdFailedToLoad event received with message: Network Error"));
    EXPECT_TRUE(full_->interstitialFailed);
    auto* unit = net_->basic.Of(AdKind::Interstitial);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->settings.locationId, kAndroid.basicInterstitial);
    EXPECT_EQ(unit->settings.frequencyPercent, 100);
    EXPECT_EQ(unit->settings.closeButtonStyle, 1);
    EXPECT_EQ(unit->settings.backgroundStyle, 0);
    EXPECT_FALSE(unit->settings.accidentalClickGuard);
    EXPECT_TRUE(unit->settings.fullScreen);

    CmnMng::ShowInterstitial();
    EXPECT_TRUE(unit->showing);
    // Closing it loads the next one at once.
    net_->basic.CloseInterstitial();
    host_->Step();
    EXPECT_EQ(unit->loads, 2);
    EXPECT_TRUE(log.Contains("BasicAdInterstitialClose: location " + kAndroid.basicInterstitial));
}

TEST_F(FullAds, RewardedVideoGivesOneRewardAndLoadsTheNext) {
    FullAdMng::FullAdVideoFlag = true;
    Build();
    HookCount<> stones(CmnMng::freeStoneReward);
    engine::LogCapture log;
    full_->InitVideoReward();
    EXPECT_EQ(net_->full.videoSubscriptions, 1);
    EXPECT_FALSE(full_->videoLoaded);
    Settle();
    EXPECT_TRUE(log.Contains(
        "HandleOnVideoRewardAdLoaded event received. MediationAdapterClassName: HouseAdapter"));
    EXPECT_TRUE(full_->videoLoaded);
    EXPECT_TRUE(CmnMng::RewardVideoLoaded());

    CmnMng::RewardType = "FreeStone";
    CmnMng::RewardVideoPlay();
    ASSERT_TRUE(net_->full.video->showing);
    // A network that reports the reward twice still pays once.
    net_->full.FinishVideo(true, 2);
    host_->Step();
    EXPECT_EQ(stones.calls, 1);
    EXPECT_TRUE(full_->videoComplete);
    EXPECT_EQ(log.Count("HandleRewardBasedVideoRewarded event received for 1 coins"), 2);
    // The close asked for the next video.
    EXPECT_EQ(net_->full.video->loads.size(), 2u);
    EXPECT_EQ(net_->full.video->loads.back(), kAndroid.fullVideo);
    Settle();
    EXPECT_TRUE(full_->videoLoaded);

    // The next video pays again; one closed early pays nothing.
    CmnMng::RewardVideoPlay();
    net_->full.FinishVideo(true);
    Settle();
    EXPECT_EQ(stones.calls, 2);
    CmnMng::RewardVideoPlay();
    net_->full.FinishVideo(false);
    Settle();
    EXPECT_EQ(stones.calls, 2);
    EXPECT_FALSE(full_->videoComplete);
}

TEST_F(FullAds, FailedVideoHandsRewardedVideoToTheVideoNetwork) {
    FullAdMng::FullAdVideoFlag = true;
    net_->full.fills[AdKind::RewardedVideo] = AdFill{false, "No fill"};
    Build();
    engine::LogCapture log;
    full_->InitVideoReward();
    Settle();
    EXPECT_TRUE(
        log.Contains("HandleOnVideoRewardAdFailedToLoad event received with message: No fill"));
    EXPECT_FALSE(full_->videoLoaded);
    EXPECT_EQ(net_->video.inits, 1);
    EXPECT_EQ(net_->video.placementId, kAndroid.placement);
    EXPECT_TRUE(VideoAdMng::videoLoaded);
    // The full network is not asked again.
    EXPECT_EQ(net_->full.video->loads.size(), 1u);
}

TEST_F(FullAds, EnablingClearsTheFlags) {
    FullAdMng::FullAdFlag = true;
    net_->full.fills[AdKind::Banner] = AdFill{false, "x"};
    Build();
    CmnMng::ShowBannerAd();
    Settle();
    ASSERT_TRUE(full_->bannerFailed);
    full_->SetEnabled(false);
    full_->SetEnabled(true);
    EXPECT_FALSE(full_->bannerFailed);
}

// --- the basic network ------------------------------------------------------

class BasicAds : public AdFixture {};

TEST_F(BasicAds, ShowBeforeTheFirstAdSetsTheBannerUpAgain) {
    Build();
    basic_->ShowBN();
    auto* unit = net_->basic.Of(AdKind::Banner);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->setups, 1);
    EXPECT_EQ(unit->loads, 0);  // not callable yet
    // Again before any ad came: set up again, nothing shown.
    basic_->ShowBN();
    EXPECT_EQ(unit->setups, 2);
    EXPECT_EQ(unit->shows, 0);
    Settle();
    EXPECT_TRUE(basic_->bannerInit);
    EXPECT_TRUE(unit->visible);
    basic_->HideBN();
    EXPECT_FALSE(unit->visible);
    // With its ad in, the banner is simply shown.
    basic_->ShowBN();
    EXPECT_EQ(unit->setups, 2);
    EXPECT_EQ(unit->shows, 1);
    EXPECT_TRUE(unit->visible);
}

TEST_F(BasicAds, LoadsOnceTheNetworkCanBeCalled) {
    net_->basic.framesUntilCallable = 5;
    Build();
    basic_->InitRectangle();
    auto* unit = net_->basic.Of(AdKind::Rectangle);
    host_->Step(4);
    EXPECT_EQ(unit->loads, 0);
    host_->Step(2);
    EXPECT_EQ(unit->loads, 1);
}

// The basic network's reports, each sent with a message naming a unit.
struct ReportCase {
    const char* name;
    const char* operation;
    const std::string Ids::*id;  // the unit the message names; null: none
    bool bannerInit;             // after the report, starting from both true
    bool rectangleInit;
    int bannerLoads;  // loads asked for by the report
    int rectangleLoads;
    int interstitialLoads;
};

const ReportCase kReports[] = {
    {"ReceiveBanner", "BasicAdReceiveAd", &Ids::basicBanner, true, false, 0, 0, 0},
    {"ReceiveRectangle", "BasicAdReceiveAd", &Ids::basicRectangle, false, true, 0, 0, 0},
    {"FailBanner", "BasicAdFailedToReceiveAd", &Ids::basicBanner, false, true, 1, 0, 0},
    {"FailRectangle", "BasicAdFailedToReceiveAd", &Ids::basicRectangle, true, false, 0, 1, 0},
    {"FailInterstitial", "BasicAdFailedToReceiveAd", &Ids::basicInterstitial, true, true, 0, 0, 1},
    {"FailUnknownUnit", "BasicAdFailedToReceiveAd", nullptr, true, true, 0, 0, 0},
    {"ExceedErrorLimit", "BasicAdExceedErrorLimit", &Ids::basicBanner, true, true, 0, 0, 0},
    {"NeedConnection", "BasicAdNeedConnection", &Ids::basicBanner, true, true, 0, 0, 0},
    {"ReceiveFiller", "BasicAdReceiveFiller", &Ids::basicRectangle, true, true, 0, 0, 0},
    {"InterstitialClose", "BasicAdInterstitialClose", &Ids::basicInterstitial, true, true, 0, 0, 1},
};

class BasicReports : public AdFixture, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(BasicReports, ActOnTheUnitTheMessageNames) {
    const ReportCase& c = GetParam();
    Build();
    basic_->InitBanner();
    basic_->InitRectangle();
    basic_->InitInterstitial();
    Settle();  // every unit has its ad
    // A receive report starts from units without an ad, the others from units
    // with one.
    const bool receive = c.operation == std::string("BasicAdReceiveAd");
    basic_->bannerInit = !receive;
    basic_->rectangleInit = !receive;
    for (auto* id :
         {&kAndroid.basicBanner, &kAndroid.basicRectangle, &kAndroid.basicInterstitial}) {
        net_->basic.units[*id].loads = 0;
    }

    const std::string msg =
        std::string(c.operation) + ": location " + (c.id ? kAndroid.*c.id : "999999");
    engine::LogCapture log;
    net_->basic.SendReport("Managers", c.operation, msg);
    EXPECT_TRUE(log.Contains(msg));
    EXPECT_EQ(basic_->bannerInit, c.bannerInit);
    EXPECT_EQ(basic_->rectangleInit, c.rectangleInit);
    // A reload is asked for at once, in the report itself.
    EXPECT_EQ(net_->basic.units[kAndroid.basicBanner].loads, c.bannerLoads);
    EXPECT_EQ(net_->basic.units[kAndroid.basicRectangle].loads, c.rectangleLoads);
    EXPECT_EQ(net_->basic.units[kAndroid.basicInterstitial].loads, c.interstitialLoads);
}

INSTANTIATE_TEST_SUITE_P(Reports, BasicReports, ::testing::ValuesIn(kReports),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(BasicAds, AnEmptyLocationIdNamesNoUnit) {
    engine::Config::Set("BasicAd.Android.RectangleLocationId", "");
    Build();
    basic_->InitRectangle();  // refused: no unit without an ID
    EXPECT_EQ(net_->basic.Of(AdKind::Rectangle), nullptr);
    basic_->SetEnabled(false);
    basic_->SetEnabled(true);
    // A message matches the banner's ID, never the empty one.
    EXPECT_TRUE(basic_->Receive("BasicAdReceiveAd", "BasicAdReceiveAd: location 777"));
    EXPECT_FALSE(basic_->bannerInit);
    EXPECT_FALSE(basic_->rectangleInit);
    EXPECT_FALSE(basic_->Receive("BasicAdSomethingElse", "x " + kAndroid.basicBanner));
}

TEST_F(BasicAds, QuitReleasesTheThreeUnits) {
    Build();
    basic_->InitBanner();
    basic_->InitRectangle();
    basic_->InitInterstitial();
    CmnMng::mng->OnApplicationQuit();
    for (auto* id :
         {&kAndroid.basicBanner, &kAndroid.basicRectangle, &kAndroid.basicInterstitial}) {
        EXPECT_TRUE(net_->basic.units[*id].released) << *id;
    }
}

// The iOS banner scale: 2 on an iPad, else the width over its whole multiple
// of 320, over 320; the free-size banner is that many times 320 x 50.
struct ScaleCase {
    const char* model;
    int width;
    float scale;
    int bannerWidth;
    int bannerHeight;
};

class BannerScale : public AdFixture, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(BannerScale, OnAnIosDeviceTheBannerIsFreeSize) {
    const ScaleCase& c = GetParam();
    ASSERT_TRUE(engine::Device::ApplyOverride("platform", "iphone"));
    ASSERT_TRUE(engine::Device::ApplyOverride("model", c.model));
    ASSERT_TRUE(engine::Device::ApplyOverride(
        "screen", std::to_string(c.width) + "x" + std::to_string(c.width * 2)));
    addBot_ = 71;
    Build();
    EXPECT_FLOAT_EQ(basic_->scale, c.scale);
    EXPECT_FLOAT_EQ(BasicAdMng::BannerScale(c.model, c.width), c.scale);
    basic_->ShowBN();
    auto* unit = net_->basic.Of(AdKind::Banner);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->settings.locationId, kIphone.basicBanner);
    EXPECT_EQ(unit->settings.type, "FREE");
    EXPECT_FLOAT_EQ(unit->settings.scale, c.scale);
    EXPECT_EQ(unit->settings.width, c.bannerWidth);
    EXPECT_EQ(unit->settings.height, c.bannerHeight);
    EXPECT_TRUE(unit->settings.autoIphonePosition);
    EXPECT_TRUE(unit->settings.expandFrame);
    EXPECT_FALSE(unit->settings.hidden);
    EXPECT_EQ(unit->settings.margin, (std::array<int, 4>{0, 0, 0, 35}));
    EXPECT_EQ(unit->settings.horizontal, "CENTER");
    EXPECT_EQ(unit->settings.vertical, "BOTTOM");
}

const ScaleCase kScales[] = {
    {"iPhone12,1", 720, 1.125f, 360, 56},   // 720 / 2 = 360
    {"iPhone14,2", 1080, 1.125f, 360, 56},  // 1080 / 3 = 360
    {"iPhone8,1", 750, 1.171875f, 375, 58},
    {"iPhone6,1", 640, 1.0f, 320, 50},
    {"iPad8,1", 1668, 2.0f, 640, 100},
    {"iPhone1,1", 300, 0.9375f, 300, 46},  // narrower than 320: no division by zero
};

INSTANTIATE_TEST_SUITE_P(Screens, BannerScale, ::testing::ValuesIn(kScales));

TEST_F(BasicAds, AndroidBannerIsTheStandardPhoneBanner) {
    ASSERT_TRUE(engine::Device::ApplyOverride("platform", "android"));
    ASSERT_TRUE(engine::Device::ApplyOverride("screen", "1080x1920"));
    Build();
    basic_->ShowBN();
    basic_->ShowRC();
    auto* banner = net_->basic.Of(AdKind::Banner);
    auto* rect = net_->basic.Of(AdKind::Rectangle);
    ASSERT_TRUE(banner && rect);
    EXPECT_EQ(banner->settings.type, "SP");
    EXPECT_FLOAT_EQ(banner->settings.scale, 1.0f);
    EXPECT_EQ(rect->settings.type, "RECT");
    EXPECT_FALSE(rect->settings.expandFrame);
    EXPECT_TRUE(rect->settings.autoIphonePosition);
}

// --- the video network ------------------------------------------------------

class VideoAds : public AdFixture {};

TEST_F(VideoAds, WatchedToTheEndGivesExactlyOneRewardAndLoadsTheNext) {
    Build();
    std::vector<bool> ready;
    const auto readyHook = CmnMng::rewardVideoReady.Add([&](bool r) { ready.push_back(r); });
    HookCount<> stones(CmnMng::freeStoneReward);
    engine::LogCapture log;
    video_->Init();
    EXPECT_EQ(net_->video.placementId, kAndroid.placement);
    EXPECT_EQ(net_->video.loads, 1);
    Settle();
    EXPECT_TRUE(VideoAdMng::videoLoaded);
    EXPECT_TRUE(log.Contains("VideoAdLoadStart placementId: " + kAndroid.placement));
    EXPECT_TRUE(
        log.Contains("VideoAdDidReceive placementId: " + kAndroid.placement + " network: house"));
    EXPECT_EQ(ready, std::vector<bool>{true});

    CmnMng::RewardType = "FreeStone";
    CmnMng::RewardVideoPlay();
    ASSERT_TRUE(net_->video.showing);
    // Completion reported twice: one reward.
    net_->video.FinishVideo(true, 2);
    host_->Step();
    EXPECT_EQ(stones.calls, 1);
    EXPECT_TRUE(VideoAdMng::videoComplete);
    EXPECT_EQ(ready, (std::vector<bool>{true, false}));
    EXPECT_GE(net_->video.loads, 2);  // the next one is on its way
    Settle();
    EXPECT_TRUE(VideoAdMng::videoLoaded);
    EXPECT_EQ(stones.calls, 1);
    CmnMng::rewardVideoReady.Remove(readyHook);
}

TEST_F(VideoAds, ClosedEarlyGivesNothingAndLoadsAgain) {
    Build();
    HookCount<> stones(CmnMng::freeStoneReward);
    video_->Init();
    Settle();
    CmnMng::RewardType = "FreeStone";
    CmnMng::RewardVideoPlay();
    const int loads = net_->video.loads;
    net_->video.FinishVideo(false);
    host_->Step();
    EXPECT_EQ(stones.calls, 0);
    EXPECT_FALSE(VideoAdMng::videoComplete);
    EXPECT_EQ(net_->video.loads, loads + 1);  // closed with none ready
}

class VideoFailures : public AdFixture,
                      public ::testing::WithParamInterface<engine::VideoAdEvent> {};

TEST_P(VideoFailures, LoadAgainAtOnce) {
    Build();
    video_->Init();
    Settle();
    ASSERT_TRUE(VideoAdMng::videoLoaded);
    const int loads = net_->video.loads;
    engine::LogCapture log;
    net_->video.Send(GetParam(), "", "error 42");
    EXPECT_FALSE(VideoAdMng::videoLoaded);
    EXPECT_EQ(net_->video.loads, loads + 1);
    EXPECT_TRUE(log.Contains(std::string(engine::VideoAdEventName(GetParam())) +
                             " placementId: " + kAndroid.placement + " error 42"));
}

INSTANTIATE_TEST_SUITE_P(Events, VideoFailures,
                         ::testing::Values(engine::VideoAdEvent::DidFailToLoad,
                                           engine::VideoAdEvent::DidFailToShow,
                                           engine::VideoAdEvent::DidExpired),
                         [](const auto& tp) {
                             return std::string(engine::VideoAdEventName(tp.param));
                         });

TEST_F(VideoAds, InformationalEventsOnlyLog) {
    Build();
    video_->Init();
    Settle();
    const int loads = net_->video.loads;
    engine::LogCapture log;
    for (auto event : {engine::VideoAdEvent::DidOpen, engine::VideoAdEvent::LoadStart,
                       engine::VideoAdEvent::LoadResult}) {
        net_->video.Send(event, "house", "result ok");
    }
    EXPECT_EQ(log.Count("placementId: " + kAndroid.placement + " network: house result ok"), 3);
    EXPECT_TRUE(VideoAdMng::videoLoaded);
    EXPECT_EQ(net_->video.loads, loads);
}

TEST_F(VideoAds, NoPlacementIdStartsNothing) {
    engine::Config::Set("VideoAd.Android.PlacementId", "");
    Build();
    video_->Init();
    EXPECT_EQ(net_->video.inits, 0);
}

}  // namespace
}  // namespace ad_test
