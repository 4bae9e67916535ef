// The game's ads end to end: the whole game as `tarnhill` builds it on the
// headless host, its launcher and its desktop ad networks against the real
// maker's server on loopback, with the house ads the build makes and the
// operator's fill settings set through the admin command.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/hub.h"
#include "data/DataMng.h"
#include "frontend/LoadMng.h"
#include "frontend/StartMng.h"
#include "launcher/Marlo.h"
#include "launcher/launcher_server.h"
#include "platform/engine/object.h"
#include "platform/headless/headless_host.h"
#include "platform/system/config.h"
#include "platform/system/device.h"
#include "platform/system/settings.h"
#include "play/GmMng.h"
#include "play/autopilot.h"
#include "server/admin_cli.h"
#include "server/support/process.h"
#include "server/support/server_fixture.h"
#include "services/BasicAdMng.h"
#include "services/CmnMng.h"
#include "services/FullAdMng.h"
#include "services/VideoAdMng.h"
#include "support/headless_scene.h"

namespace {

using tarnhill_test::RunUntil;

// The ad IDs the game asks the networks for (the Android ones: the desktop
// stands in for the Android build).
constexpr const char* kFullBanner = "e2e.full.banner";
constexpr const char* kFullInterstitial = "e2e.full.interstitial";
constexpr const char* kFullVideo = "e2e.full.video";
constexpr const char* kBasicBanner = "710001";
constexpr const char* kBasicRectangle = "710002";
constexpr const char* kBasicInterstitial = "710003";
constexpr const char* kPlacement = "810001";

struct ServerSetup {
    const char* country = "JP";
    bool fullAd = false;
    bool fullAdVideo = false;
};

class AdsAgainstTheServer : public tarnhill_test::HeadlessScene {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenDataFolder("ads_e2e"));
        engine::Device::ApplyOverride("app-version", "1.2.0");
        engine::Device::ApplyOverride("app-id", "com.tarnhill.game");
        engine::Device::ApplyOverride("language", "English");
        engine::Config::Set("StorePageURL", "http://127.0.0.1:9/store/app?id=");
        engine::Config::Set("FullAd.Android.BannerId", kFullBanner);
        engine::Config::Set("FullAd.Android.RectangleId", "e2e.full.rectangle");
        engine::Config::Set("FullAd.Android.InterstitialId", kFullInterstitial);
        engine::Config::Set("FullAd.Android.RewardedId", kFullVideo);
        engine::Config::Set("BasicAd.Android.BannerLocationId", kBasicBanner);
        engine::Config::Set("BasicAd.Android.RectangleLocationId", kBasicRectangle);
        engine::Config::Set("BasicAd.Android.InterstitialLocationId", kBasicInterstitial);
        engine::Config::Set("VideoAd.Android.PlacementId", kPlacement);
        DataMng::Area.clear();
        VideoAdMng::videoLoaded = false;
        VideoAdMng::videoComplete = false;
    }
    void TearDown() override {
        hub_.reset();
        host_.reset();
        server_.reset();
        engine::Config::Clear();
        DataMng::Area.clear();
        VideoAdMng::videoLoaded = false;
        CloseDataFolder();
    }

    // The server with the app published and the house ads of another app.
    void StartServer(const ServerSetup& setup) {
        testsupport::WriteFile(countries_ / "countries.csv",
                               std::string("127.0.0.0/8,") + setup.country + "\n");
        const std::string table = countries_ / "countries.csv";
        server_ = std::make_unique<testsupport::ServerFixture>(testsupport::Backend::Sqlite,
                                                               [table](srv::ServerConfig& config) {
                                                                   config.countryTable = table;
                                                                   config.geoipDatabase = "none";
                                                               });
        tarnhill_test::Publication publication;
        publication.fullAd = setup.fullAd;
        publication.fullAdVideo = setup.fullAdVideo;
        tarnhill_test::Publish(server_->Store(), publication);
        ASSERT_NO_FATAL_FAILURE(tarnhill_test::AddHouseAds(server_->Store(), server_->DbUrl()));
    }
    int Admin(std::vector<std::string> args) {
        args.insert(args.begin(), {"--db", server_->DbUrl()});
        return srv::AdminMain(args);
    }

    // The game, up to its title after the launcher's checks.
    void StartGame() {
        engine::Config::Set("LauncherURL",
                            "http://127.0.0.1:" + std::to_string(server_->Port()) + "/");
        host_ = std::make_unique<engine::HeadlessHost>();
        tarnhill_app::HubOptions options;
        options.autoplayLane = PlayAutopilot::kNoLane;
        hub_ = std::make_unique<tarnhill_app::Hub>(options);
        hub_->Build();
        ASSERT_TRUE(RunUntil(*host_, [&] {
            return !hub_->Switch()->Covering() && hub_->Title().Root()->ActiveInHierarchy();
        }));
    }

    static bool Showing(const char* name) {
        return engine::Object::FindInScene(std::string("AdCanvas/") + name) != nullptr;
    }
    bool Tap(const char* name) {
        engine::Object* object = engine::Object::FindInScene(name);
        if (object == nullptr) {
            return false;
        }
        host_->TapAtWorld(object->Position().XY());
        return true;
    }
    srv::AdCountRecord Counts(const std::string& network, const std::string& unit) {
        for (const auto& c : server_->Store().AdCounts()) {
            if (c.network == network && c.unit == unit) {
                return c;
            }
        }
        return {};
    }
    // A run from the title or the result, to its result board.
    bool PlayToResult(bool fromTitle) {
        if (fromTitle) {
            hub_->Switch()->toOtherScene(hub_->Title().Root(), "setGameScene");
        } else if (!Tap("RetryBtn")) {
            // The rectangle ad is up at the bottom of the screen: the tap on
            // Retry must reach the button above it, not the ad.
            return false;
        }
        return RunUntil(
                   *host_, [&] { return !hub_->Play().ResultShown(); }, 20) &&
               RunUntil(
                   *host_, [&] { return hub_->Play().ResultShown(); }, 120);
    }

    testsupport::TempDir countries_{"tarnhill-ads-countries"};
    std::unique_ptr<testsupport::ServerFixture> server_;
    std::unique_ptr<tarnhill_app::Hub> hub_;
};

TEST_F(AdsAgainstTheServer, FullBannerFailingGivesTheBasicBannerWhichHideBannerAdHides) {
    ASSERT_NO_FATAL_FAILURE(StartServer({"JP", true, false}));
    ASSERT_EQ(Admin({"ads", "fail", "full", "banner", "--message", "No fill"}), 0);
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(RunUntil(*host_, [] { return BasicAdMng::mng->bannerInit; }));
    EXPECT_TRUE(FullAdMng::mng->bannerFailed);
    EXPECT_EQ(FullAdMng::mng->bannerView, nullptr);
    host_->Step(2);
    EXPECT_TRUE(Showing("Adbanner"));
    ASSERT_TRUE(RunUntil(*host_, [&] { return Counts("basic", kBasicBanner).impressions >= 1; }));
    EXPECT_EQ(Counts("full", kFullBanner).impressions, 0);

    CmnMng::HideBannerAd();
    host_->Step(2);
    EXPECT_FALSE(Showing("Adbanner"));
    // The next banner comes from the basic network again.
    CmnMng::ShowBannerAd();
    host_->Step(2);
    EXPECT_TRUE(Showing("Adbanner"));
    EXPECT_EQ(Counts("full", kFullBanner).impressions, 0);
}

TEST_F(AdsAgainstTheServer, ShowBnBeforeTheFirstAdSetsTheBannerUpAgain) {
    ASSERT_NO_FATAL_FAILURE(StartServer({"JP", false, false}));
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(RunUntil(*host_, [] { return BasicAdMng::mng->bannerInit; }));
    // The operator slows the basic banner down; the unit is set up afresh
    // and has no ad until the slow answer comes.
    ASSERT_EQ(Admin({"ads", "fill", "basic", "banner", "--delay", "1500"}), 0);
    BasicAdMng::mng->bannerInit = false;
    BasicAdMng::mng->ShowBN();
    host_->Step(2);
    EXPECT_FALSE(Showing("Adbanner"));
    ASSERT_TRUE(RunUntil(*host_, [] { return BasicAdMng::mng->bannerInit; }));
    host_->Step(2);
    EXPECT_TRUE(Showing("Adbanner"));
}

TEST_F(AdsAgainstTheServer, AClosedInterstitialIsFollowedAtOnceByANewRequest) {
    ASSERT_NO_FATAL_FAILURE(StartServer({"JP", true, false}));
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(RunUntil(*host_, [] {
        return FullAdMng::mng->interstitial && FullAdMng::mng->interstitial->IsLoaded();
    }));
    const engine::FullAdUnit* first = FullAdMng::mng->interstitial.get();
    CmnMng::ShowInterstitial();
    host_->Step(2);
    ASSERT_NE(engine::Object::FindInScene("AdInterstitial"), nullptr);
    ASSERT_TRUE(Tap("AdClose"));
    host_->Step(2);
    EXPECT_NE(FullAdMng::mng->interstitial.get(), first);
    ASSERT_TRUE(RunUntil(*host_, [] {
        return FullAdMng::mng->interstitial && FullAdMng::mng->interstitial->IsLoaded();
    }));
    // The impression is posted on its own; it arrives once.
    ASSERT_TRUE(
        RunUntil(*host_, [&] { return Counts("full", kFullInterstitial).impressions >= 1; }));
    host_->Step(2);
    EXPECT_EQ(Counts("full", kFullInterstitial).impressions, 1);
}

TEST_F(AdsAgainstTheServer, AFreeStoneVideoOnTheVideoNetworkPaysTheServersRewardOnce) {
    ASSERT_NO_FATAL_FAILURE(StartServer({"JP", false, false}));
    server_->Store().SetTuning("RewardCnt", 5);
    engine::Settings::SetInt("recStoneCnt", 20);
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(RunUntil(*host_, [] { return VideoAdMng::videoLoaded; }));
    EXPECT_EQ(CmnMng::RewardStone, 5);
    host_->Step(2);  // the button's cover goes with the loaded video
    ASSERT_TRUE(Tap("FreeStoneBtn"));
    ASSERT_TRUE(RunUntil(*host_, [] { return engine::Object::FindInScene("AdVideo") != nullptr; }));
    EXPECT_EQ(CmnMng::RewardType, "FreeStone");
    // Watched to the end: the reward once, and the next video on its way.
    ASSERT_TRUE(RunUntil(
        *host_, [] { return VideoAdMng::videoComplete; }, 60));
    EXPECT_EQ(engine::Settings::GetInt("recStoneCnt"), 25);
    ASSERT_TRUE(Tap("AdClose"));
    ASSERT_TRUE(RunUntil(*host_, [] { return VideoAdMng::videoLoaded; }));
    host_->Step(30);
    EXPECT_EQ(engine::Settings::GetInt("recStoneCnt"), 25);
    ASSERT_TRUE(RunUntil(*host_, [&] { return Counts("video", kPlacement).completions == 1; }));
}

TEST_F(AdsAgainstTheServer, InJapanNotSignedInRunsOneFourAndSevenAreFollowedByAnInterstitial) {
    ASSERT_NO_FATAL_FAILURE(StartServer({"JP", false, false}));
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_EQ(DataMng::Area, "JP");
    ASSERT_EQ(CmnMng::InstWaitCnt, 2);
    std::set<int> followed;
    for (int run = 1; run <= 7; ++run) {
        ASSERT_TRUE(PlayToResult(run == 1)) << "run " << run;
        host_->Step(3);
        if (engine::Object::FindInScene("AdInterstitial") != nullptr) {
            followed.insert(run);
            ASSERT_TRUE(Tap("AdClose"));
            host_->Step(3);
        }
    }
    EXPECT_EQ(followed, (std::set<int>{1, 4, 7}));
}

TEST_F(AdsAgainstTheServer, OutsideJapanNoInterstitialAndALoadedVideoPlaysForNothing) {
    ASSERT_NO_FATAL_FAILURE(StartServer({"US", false, false}));
    engine::Settings::SetInt("recStoneCnt", 20);
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_EQ(DataMng::Area, "US");
    ASSERT_TRUE(RunUntil(*host_, [] { return VideoAdMng::videoLoaded; }));
    ASSERT_TRUE(PlayToResult(true));
    // The run may have picked stones up; they are counted by the result.
    const int stonesAfterRun = engine::Settings::GetInt("recStoneCnt");
    host_->Step(3);
    EXPECT_EQ(engine::Object::FindInScene("AdInterstitial"), nullptr);
    ASSERT_TRUE(RunUntil(*host_, [] { return engine::Object::FindInScene("AdVideo") != nullptr; }));
    EXPECT_EQ(CmnMng::RewardType, "GameResult");
    ASSERT_TRUE(RunUntil(
        *host_, [] { return VideoAdMng::videoComplete; }, 60));
    ASSERT_TRUE(Tap("AdClose"));
    host_->Step(10);
    EXPECT_EQ(engine::Settings::GetInt("recStoneCnt"), stonesAfterRun);
    // A second run: still no interstitial.
    ASSERT_TRUE(PlayToResult(false));
    host_->Step(3);
    EXPECT_EQ(engine::Object::FindInScene("AdInterstitial"), nullptr);
}

}  // namespace
