// The game against the real tarnhill-points on loopback, with the portal in
// the real web engine (offscreen, under a private Xvfb): a player signs in on
// the service's own pages, the game keeps the sign-in only in encrypted form,
// a run's result completes the run mission and the next run's report is
// skipped, the day rule with the service's clock file and the game's clock
// both past midnight, and outside Japan nothing reaches the service. With the
// real maker's server in the test's process as well (the launcher's country
// check gives Japan, its house ads give the rewarded videos): points collected
// on the portal leave none uncollected, signing out and the caution of a
// revoked sign-in, and a video from the mission panel completes the video
// mission.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <optional>

#include "launcher/launcher_server.h"
#include "platform/engine/tween.h"
#include "play/GmMng.h"
#include "points/PlumoButton.h"
#include "points/points_build.h"
#include "points/points_scene.h"
#include "sdl/xvfb_display.h"
#include "server/support/process.h"
#include "services/VideoAdMng.h"

namespace points_test {
namespace {

// 2026-12-24 12:00 in Japan, as Unix seconds, and the next day's noon.
constexpr std::int64_t kNoonInJapan = 1798081200;
constexpr std::int64_t kNextNoonInJapan = kNoonInJapan + 86400;
// The video network's placement the game asks the maker's house ads for.
constexpr const char* kVideoPlacement = "810001";

class PointsE2e : public PointsScene {
  protected:
    static void SetUpTestSuite() { tarnhill_test::SuiteDisplay::Start(); }
    static void TearDownTestSuite() { tarnhill_test::SuiteDisplay::Stop(); }

    void SetUp() override {
        useRecordingView_ = false;
        ASSERT_NO_FATAL_FAILURE(PointsScene::SetUp());
        Admin(
            {"apps", "add", "Tarnhill", "--secret", kAppSecret, "--store-id", "com.tarnhill.game"});
        Admin({"missions", "add", kAppSecret, "ゲームを1回プレイ", "--secret", kRunMission,
               "--points", "10"});
        Admin({"missions", "add", kAppSecret, "動画を1回見る", "--secret", kVideoMission,
               "--points", "25"});
        testsupport::WriteFile(service_ / "now", std::to_string(kNoonInJapan));
        port_ = testsupport::FreePort();
        const std::string host = "127.0.0.1:" + std::to_string(port_);
        signInHost_ = "localhost:" + std::to_string(port_);
        pid_ = testsupport::Spawn(
            {TARNHILL_POINTS_BINARY, "serve", "--listen", host, "--db", db_, "--public-url",
             "http://" + host + "/", "--sign-in-host", signInHost_, "--clock-file",
             service_ / "now", "--password-cost", "minimum", "--access-log",
             service_ / "access.log", "--game-rate", "0"},
            service_ / "service.log");
        ASSERT_GT(pid_, 0);
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] {
                httplib::Client probe("127.0.0.1", port_);
                auto r = probe.Get("/health");
                return r && r->status == 200;
            },
            60))
            << testsupport::ReadFile(service_ / "service.log");
        engine::Config::Set("plurl", "http://" + host + "/");
        engine::Config::Set("SignInHost", signInHost_);
        ASSERT_TRUE(engine::Device::ApplyOverride("now", "2026-12-24T12:00:00+09:00"));
    }
    void TearDown() override {
        PointsScene::TearDown();
        makers_.reset();
        VideoAdMng::videoLoaded = false;
        VideoAdMng::videoComplete = false;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            testsupport::WaitFor(pid_, 10);
        }
    }

    // The game starts through its launcher against the real maker's server,
    // whose country check takes loopback for Japan and whose house ads stand
    // in for the ad networks.
    void WithTheMakersServer() {
        makers_ = std::make_unique<tarnhill_test::LauncherServer>();
        makers_->Publish({});
        ASSERT_NO_FATAL_FAILURE(tarnhill_test::AddHouseAds(makers_->Store(), makers_->DbUrl()));
        engine::Config::Set("LauncherURL", makers_->Url());
        engine::Config::Set("VideoAd.Android.PlacementId", kVideoPlacement);
        engine::Device::ApplyOverride("app-version", "1.2.0");
        DataMng::Area.clear();
        VideoAdMng::videoLoaded = false;
        VideoAdMng::videoComplete = false;
        launcher_ = true;
    }
    // Up to the title with the invitation, in Japan by the launcher's check.
    void StartInJapan() {
        ASSERT_TRUE(tarnhill_test::SuiteDisplay::Running());
        ASSERT_NO_FATAL_FAILURE(WithTheMakersServer());
        ASSERT_NO_FATAL_FAILURE(StartGame());
        ASSERT_TRUE(TitleRevealed(120));
        ASSERT_EQ(DataMng::Area, "JP");
        ASSERT_TRUE(Until([&] { return Shown(sdk_->InfomationObj.Get()); }));
    }

    // On the portal's invitation page: a new account (or a sign-in to one),
    // typed on the sign-in host's pages as a player types it; returns once the
    // game holds the sign-in and its first checks and points have answered.
    void SignInOnThePortal(const std::string& login, bool registering) {
        const std::string path = registering ? "/ap/register" : "/ap/signin";
        ASSERT_EQ(Script("var a = Array.from(document.querySelectorAll('a')).find(function (l) {"
                         "  return l.href.indexOf('" +
                         path +
                         "') >= 0; });"
                         "a ? (a.click(), 'ok') : 'none'"),
                  "ok");
        ASSERT_TRUE(PageLoaded(signInHost_ + path));
        EXPECT_EQ(Script("var f = document.querySelector('form');"
                         "f.querySelector('[name=login]').value = '" +
                         login +
                         "';"
                         "f.querySelector('[name=password]').value = 'correct horse';"
                         "var p2 = f.querySelector('[name=password2]');"
                         "if (p2) p2.value = 'correct horse';"
                         "f.querySelector('button[type=submit]').click(); 'sent'"),
                  "sent");
        ASSERT_TRUE(Until([] { return PlumoSDK::Logined; }, 30));
        ASSERT_TRUE(Until([] {
            return PlumoSDK::CompleteFlag.size() == 2 &&
                   engine::HttpClient::Instance()->ActiveCount() == 0;
        }));
        userId_ = PlumoData::LoadString(PlumoSDK::kUserIdKey, "");
        token_ = PlumoData::LoadString(PlumoSDK::kTokenKey, "");
        ASSERT_FALSE(userId_.empty());
        ASSERT_FALSE(token_.empty());
    }
    // A button of the portal's bars, pressed once its page let it be pressed.
    void PressOnThePortal(const std::string& name) {
        ASSERT_TRUE(Until([&] {
            engine::Object* object = engine::Object::FindInScene(name);
            auto* button = object != nullptr ? object->GetComponent<PlumoButton>() : nullptr;
            return button != nullptr && button->Interactable() && object->ActiveInHierarchy() &&
                   !engine::Tween::IsTweening(sdk_->WebviewContent.Get());
        })) << name;
        ASSERT_NO_FATAL_FAILURE(Press(name));
    }
    bool PortalClosed() {
        return Until([&] { return !sdk_->showFlag && sdk_->View() == nullptr; });
    }
    // From the start to a new account made through the invitation, the portal
    // closed again.
    void SignedUpFromTheInvitation(const std::string& login) {
        ASSERT_NO_FATAL_FAILURE(StartInJapan());
        ASSERT_NO_FATAL_FAILURE(Press(points::kInfoLoginButton));
        ASSERT_TRUE(PageLoaded("login_check.php"));
        ASSERT_NO_FATAL_FAILURE(SignInOnThePortal(login, true));
        ASSERT_NO_FATAL_FAILURE(PressOnThePortal(points::kCloseButton));
        ASSERT_TRUE(PortalClosed());
    }
    // The game's request as the game sends it, straight to the service.
    httplib::Result AskTheService(const std::string& fields, const std::string& token) {
        httplib::Client client("127.0.0.1", port_);
        return client.Post("/mysql/post_zelvodata_v2.php",
                           fields + "&AppSecret=" + kAppSecret + "&UserId=" + userId_ +
                               "&AppOS=Android&Token=" + token,
                           "application/x-www-form-urlencoded");
    }
    std::string Uncollected(const std::string& token) {
        auto r = AskTheService("mode=Yet", token);
        return r ? std::to_string(r->status) + " " + r->body : "no answer";
    }
    std::string Text(const std::string& selector) {
        return Script("var e = document.querySelector('" + selector +
                      "'); e ? e.textContent.trim() : 'none'");
    }
    void WaitForPanel(const std::string& look) {
        ASSERT_TRUE(Until([&] { return Look() == look; })) << Look();
    }
    // Collects on the portal's points page, opened from the panel's link,
    // where `points` were waiting; the portal is closed again after.
    void CollectOnThePortal(const std::string& points) {
        ASSERT_NO_FATAL_FAILURE(Press(points::kPanelLinkButton));
        ASSERT_TRUE(PageLoaded("mission.php"));
        ASSERT_NO_FATAL_FAILURE(PressOnThePortal("PlumoMenu_point"));
        ASSERT_TRUE(PageLoaded("point.php"));
        EXPECT_EQ(Text("#uncollected"), points + "pt");
        EXPECT_EQ(Script("document.getElementById('collect').click(); 'ok'"), "ok");
        ASSERT_TRUE(PageLoaded("collect.php"));
        EXPECT_EQ(Text("#uncollected"), "0pt");
        EXPECT_EQ(Text(".done"), points + "ptを受け取りました！");
        EXPECT_EQ(Uncollected(token_), "200 0");
        ASSERT_NO_FATAL_FAILURE(PressOnThePortal(points::kCloseButton));
        ASSERT_TRUE(PortalClosed());
    }
    std::string Ungained() const { return panel_->UngainedText.Get()->text; }

    void Admin(std::vector<std::string> args) {
        args.insert(args.begin(), {TARNHILL_POINTS_BINARY, "admin", "--db", db_});
        std::string out;
        ASSERT_EQ(testsupport::Run(args, &out), 0) << out;
    }
    static std::size_t Occurrences(const std::string& text, const std::string& part) {
        std::size_t count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }
    std::string AccessLog() const { return testsupport::ReadFile(service_ / "access.log"); }
    // The game's requests the service has logged up to now. The service
    // writes its access log through at most once a second, on a request: the
    // test asks for its health until a line of a later write is in the file,
    // which brings every earlier line with it.
    std::size_t GameRequests() {
        const std::size_t healthBefore = Occurrences(AccessLog(), "/health");
        const bool flushed = Until(
            [&] {
                const auto now = std::chrono::steady_clock::now();
                if (now - lastProbe_ >= std::chrono::milliseconds(100)) {
                    lastProbe_ = now;
                    httplib::Client probe("127.0.0.1", port_);
                    probe.Get("/health");
                }
                return Occurrences(AccessLog(), "/health") > healthBefore;
            },
            30);
        EXPECT_TRUE(flushed) << "the access log is not written";
        return Occurrences(AccessLog(), "/mysql/post_zelvodata_v2.php");
    }
    bool GameRequestsReach(std::size_t count) {
        return Until([&] { return GameRequests() >= count; }, 30);
    }

    std::string Script(const std::string& script) {
        std::optional<std::string> answer;
        sdk_->View()->RunScript(script, [&](bool ok, const std::string& text) {
            answer = ok ? text : "error: " + text;
        });
        EXPECT_TRUE(Until([&] { return answer.has_value(); }, 30));
        return answer.value_or("");
    }
    bool PageLoaded(const std::string& part) {
        return Until(
            [&] {
                engine::WebView* view = sdk_->View();
                return view != nullptr && !view->Loading() &&
                       view->Url().find(part) != std::string::npos;
            },
            30);
    }

    // Presses a button once it is on the screen and the title is not busy.
    void PressWhenReady(const std::string& name) {
        ASSERT_TRUE(Until(
            [&] {
                engine::Object* button = engine::Object::FindInScene(name);
                return button != nullptr && button->ActiveInHierarchy() && !CmnMng::processFlag;
            },
            60))
            << name;
        host_->Step(20);
        ASSERT_NO_FATAL_FAILURE(Press(name));
    }
    // One run of stage 0 from the title without a tap, to its result board.
    void PlayOneRun(bool fromTitle) {
        if (fromTitle) {
            ASSERT_NO_FATAL_FAILURE(PressWhenReady("StartBtn"));
            ASSERT_NO_FATAL_FAILURE(PressWhenReady("SlctBtn0"));
            ASSERT_NO_FATAL_FAILURE(PressWhenReady("PlayBtn"));
        } else {
            ASSERT_NO_FATAL_FAILURE(PressWhenReady("RetryBtn"));
        }
        // The climber misses the first turn and the result board comes up.
        ASSERT_TRUE(Until(
            [] {
                engine::Object* top = engine::Object::FindInScene("TopBtn");
                return top != nullptr && top->ActiveInHierarchy() && !GmMng::isPlaying;
            },
            120));
    }

    testsupport::TempDir service_{"tarnhill-points-game-e2e"};
    std::string db_ = "sqlite:" + (service_ / "points.db");
    int port_ = 0;
    pid_t pid_ = -1;
    std::string signInHost_;
    std::chrono::steady_clock::time_point lastProbe_{};
    std::unique_ptr<tarnhill_test::LauncherServer> makers_;
    std::string userId_;
    std::string token_;
};

TEST_F(PointsE2e, APlayerSignsInOnThePortalAndARunCompletesTheRunMission) {
    ASSERT_TRUE(tarnhill_test::SuiteDisplay::Running());
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(TitleRevealed(60));

    // The invitation after the first reveal; its sign-in opens the portal.
    ASSERT_TRUE(Until([&] { return Shown(sdk_->InfomationObj.Get()); }));
    ASSERT_NO_FATAL_FAILURE(Press(points::kInfoLoginButton));
    ASSERT_TRUE(PageLoaded("login_check.php"));

    ASSERT_NO_FATAL_FAILURE(SignInOnThePortal("hanako", true));
    const std::string store = engine::Settings::DumpJson();
    for (const std::string& word : {std::string("UserID"), std::string("Token"), userId_, token_}) {
        EXPECT_EQ(store.find(word), std::string::npos) << word << " in " << store;
    }
    // The sign-in's checks and points.
    ASSERT_TRUE(GameRequestsReach(3)) << testsupport::ReadFile(service_ / "access.log");
    EXPECT_FALSE(PlumoSDK::CompleteFlag[kRunMission]);
    EXPECT_EQ(PlumoSDK::yetPoint, 0);

    sdk_->Hide();
    ASSERT_TRUE(Until([&] { return !sdk_->showFlag; }));

    // A run completes the run mission: "complete", and the points asked again.
    ASSERT_NO_FATAL_FAILURE(PlayOneRun(true));
    ASSERT_TRUE(
        Until([] { return PlumoSDK::CompleteFlag[kRunMission] && PlumoSDK::yetPoint == 10; }));
    ASSERT_TRUE(GameRequestsReach(5));
    const std::size_t afterFirst = GameRequests();
    EXPECT_EQ(afterFirst, 5u);

    // The next run's report is skipped: nothing reaches the service.
    ASSERT_NO_FATAL_FAILURE(PlayOneRun(false));
    host_->Step(60);
    ASSERT_TRUE(Until([] { return engine::HttpClient::Instance()->ActiveCount() == 0; }));
    EXPECT_EQ(GameRequests(), afterFirst);

    // Past midnight on both clocks: the first result refreshes and skips the
    // report, the next one reports and completes the new day's mission.
    testsupport::WriteFile(service_ / "now", std::to_string(kNextNoonInJapan));
    ASSERT_TRUE(engine::Device::ApplyOverride("now", "2026-12-25T12:00:00+09:00"));
    GmMng::resultPlugins.Call();
    ASSERT_TRUE(GameRequestsReach(afterFirst + 2));
    ASSERT_TRUE(Until([] {
        return !PlumoSDK::CompleteFlag[kRunMission] &&
               engine::HttpClient::Instance()->ActiveCount() == 0;
    }));
    EXPECT_EQ(GameRequests(), afterFirst + 2) << "the two checks, no report";
    GmMng::resultPlugins.Call();
    ASSERT_TRUE(
        Until([] { return PlumoSDK::CompleteFlag[kRunMission] && PlumoSDK::yetPoint == 20; }));
    EXPECT_EQ(GameRequests(), afterFirst + 4) << "the report and the points";
}

TEST_F(PointsE2e, PointsCollectedOnThePortalLeaveNoneUncollected) {
    ASSERT_NO_FATAL_FAILURE(SignedUpFromTheInvitation("taro"));

    // A run's result completes the run mission and its 10 points wait.
    GmMng::resultPlugins.Call();
    ASSERT_TRUE(Until([] { return PlumoSDK::yetPoint == 10; }));
    EXPECT_EQ(Uncollected(token_), "200 10");
    ASSERT_NO_FATAL_FAILURE(OpenPanel());
    ASSERT_TRUE(Until([&] { return Ungained() == "未獲得ポイント：10pt"; })) << Ungained();

    // Collected on the portal: the service and the panel have none left.
    ASSERT_NO_FATAL_FAILURE(CollectOnThePortal("10"));
    ASSERT_TRUE(Until([&] { return Ungained() == "未獲得ポイント：0pt"; })) << Ungained();
    EXPECT_EQ(PlumoSDK::yetPoint, 0);
    EXPECT_EQ(
        AskTheService("mode=Complete&MissionSecret=" + std::string(kRunMission), token_)->body,
        "true");
}

TEST_F(PointsE2e, AVideoFromTheMissionPanelCompletesTheVideoMission) {
    ASSERT_NO_FATAL_FAILURE(SignedUpFromTheInvitation("jiro"));
    GmMng::resultPlugins.Call();
    ASSERT_TRUE(Until([] { return PlumoSDK::yetPoint == 10; }));

    // A house video from the maker's server is ready: the panel offers it.
    ASSERT_TRUE(Until([] { return VideoAdMng::videoLoaded; }, 60));
    ASSERT_NO_FATAL_FAILURE(OpenPanel());
    ASSERT_NO_FATAL_FAILURE(WaitForPanel(std::string("count=") + PlumoMng::kWatchText +
                                         "|ungained=未獲得ポイント：10pt|video|"));
    ASSERT_NO_FATAL_FAILURE(Press(points::kPanelVideoButton));
    EXPECT_EQ(CmnMng::RewardType, "PlumoVideo");
    ASSERT_TRUE(Until([] { return engine::Object::FindInScene("AdVideo") != nullptr; }));
    ASSERT_TRUE(Until([] { return VideoAdMng::videoComplete; }, 60));

    // Watched to the end: the report completes the video mission, its 25
    // points join the run's, and the panel turns to its cleared look.
    ASSERT_TRUE(Until([] { return PlumoSDK::CompleteFlag[kVideoMission]; }));
    EXPECT_EQ(
        AskTheService("mode=Complete&MissionSecret=" + std::string(kVideoMission), token_)->body,
        "true");
    EXPECT_EQ(Uncollected(token_), "200 35");
    engine::Object* close = engine::Object::FindInScene("AdClose");
    ASSERT_NE(close, nullptr);
    host_->TapAtWorld(close->Position().XY());
    ASSERT_TRUE(Until([] { return engine::Object::FindInScene("AdVideo") == nullptr; }));
    ASSERT_NO_FATAL_FAILURE(WaitForPanel(std::string("count=") + PlumoMng::kTomorrowText +
                                         "|ungained=未獲得ポイント：35pt|clear|"));
    bool completion = false;
    for (const srv::AdCountRecord& c : makers_->Store().AdCounts()) {
        completion =
            completion || (c.network == "video" && c.unit == kVideoPlacement && c.completions == 1);
    }
    EXPECT_TRUE(completion) << "the maker's server counts the watched video";

    // Collected in the cleared look as well: none left on the panel.
    ASSERT_NO_FATAL_FAILURE(CollectOnThePortal("35"));
    ASSERT_NO_FATAL_FAILURE(WaitForPanel(std::string("count=") + PlumoMng::kTomorrowText +
                                         "|ungained=未獲得ポイント：0pt|clear|"));
}

TEST_F(PointsE2e, SigningOutClosesThePortalAndARevokedSignInIsCautioned) {
    const std::string signedOut = std::string("discript=") + PlumoMng::kSignInText +
                                  "|ungained=" + PlumoMng::kNoPointsText + "|";
    ASSERT_NO_FATAL_FAILURE(StartInJapan());
    ASSERT_NO_FATAL_FAILURE(Press(points::kInfoLoginButton));
    ASSERT_TRUE(PageLoaded("login_check.php"));
    EXPECT_EQ(Text(".caution"), "none") << "nobody was signed in";
    ASSERT_NO_FATAL_FAILURE(SignInOnThePortal("yuki", true));
    const std::string firstToken = token_;
    ASSERT_NO_FATAL_FAILURE(PressOnThePortal(points::kCloseButton));
    ASSERT_TRUE(PortalClosed());

    // Signing out on the account page: the game forgets the player and the
    // portal closes as its close button closes it.
    ASSERT_NO_FATAL_FAILURE(OpenPanel());
    ASSERT_NO_FATAL_FAILURE(Press(points::kPanelLinkButton));
    ASSERT_TRUE(PageLoaded("mission.php"));
    ASSERT_NO_FATAL_FAILURE(PressOnThePortal("PlumoMenu_account"));
    ASSERT_TRUE(PageLoaded("account.php"));
    const int bannersBefore = ads_.bannerShow;
    EXPECT_EQ(Script("document.getElementById('logout').click(); 'ok'"), "ok");
    ASSERT_TRUE(PortalClosed());
    EXPECT_EQ(ads_.bannerShow, bannersBefore + 1) << "the closing is reported";
    EXPECT_FALSE(PlumoSDK::Logined);
    EXPECT_EQ(PlumoData::LoadString(PlumoSDK::kUserIdKey, ""), "");
    EXPECT_EQ(PlumoData::LoadString(PlumoSDK::kTokenKey, ""), "");
    ASSERT_NO_FATAL_FAILURE(WaitForPanel(signedOut));
    EXPECT_EQ(Uncollected(firstToken), "403 Error: not signed in");

    // Signed in again on the same account from the panel's link: no caution,
    // the entry page had no token to find stale.
    ASSERT_NO_FATAL_FAILURE(Press(points::kPanelLinkButton));
    ASSERT_TRUE(PageLoaded("login_check.php"));
    EXPECT_EQ(Text(".caution"), "none");
    const std::string firstUser = userId_;
    ASSERT_NO_FATAL_FAILURE(SignInOnThePortal("yuki", false));
    EXPECT_EQ(userId_, firstUser);
    EXPECT_NE(token_, firstToken);
    ASSERT_NO_FATAL_FAILURE(PressOnThePortal(points::kCloseButton));
    ASSERT_TRUE(PortalClosed());
    ASSERT_NO_FATAL_FAILURE(WaitForPanel(std::string("discript=") + PlumoMng::kPlayText +
                                         "|ungained=未獲得ポイント：0pt|"));

    // The operator revokes the player's sign-ins: the next opening of the
    // portal cautions, the game signs out and the portal stays open.
    ASSERT_NO_FATAL_FAILURE(Admin({"players", "revoke", userId_}));
    ASSERT_NO_FATAL_FAILURE(Press(points::kPanelLinkButton));
    ASSERT_TRUE(PageLoaded("login_check.php"));
    ASSERT_TRUE(Until([] { return !PlumoSDK::Logined; }));
    EXPECT_NE(Text(".caution"), "none");
    EXPECT_EQ(PlumoData::LoadString(PlumoSDK::kUserIdKey, ""), "");
    EXPECT_EQ(PlumoData::LoadString(PlumoSDK::kTokenKey, ""), "");
    host_->Step(30);
    EXPECT_TRUE(sdk_->showFlag);
    EXPECT_NE(sdk_->View(), nullptr);
    ASSERT_NO_FATAL_FAILURE(WaitForPanel(signedOut));

    // Signed out, a run's result reports nothing.
    ASSERT_NO_FATAL_FAILURE(PressOnThePortal(points::kCloseButton));
    ASSERT_TRUE(PortalClosed());
    const std::size_t before = GameRequests();
    GmMng::resultPlugins.Call();
    host_->Step(30);
    EXPECT_EQ(GameRequests(), before);
}

TEST_F(PointsE2e, OutsideJapanNoRequestReachesTheService) {
    StoreSignIn("u-abroad", "token-abroad");
    DataMng::Area = "US";
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(TitleRevealed(60));
    GmMng::resultPlugins.Call();
    CmnMng::plumoVideoReward.Call();
    host_->Step(120);
    EXPECT_FALSE(PlumoSDK::Logined);
    EXPECT_EQ(GameRequests(), 0u);
    EXPECT_FALSE(sdk_->titleMng->PlumoBtn->ActiveSelf());
}

}  // namespace
}  // namespace points_test
