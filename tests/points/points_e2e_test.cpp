// The game against the real tarnhill-points on loopback, with the portal in
// the real web engine (offscreen, under a private Xvfb): a player signs in on
// the service's own pages, the game keeps the sign-in only in encrypted form,
// a run's result completes the run mission and the next run's report is
// skipped, the day rule with the service's clock file and the game's clock
// both past midnight, and outside Japan nothing reaches the service.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>

#include "play/GmMng.h"
#include "points/points_build.h"
#include "points/points_scene.h"
#include "sdl/xvfb_display.h"
#include "server/support/process.h"

namespace points_test {
namespace {

// 2026-12-24 12:00 in Japan, as Unix seconds, and the next day's noon.
constexpr std::int64_t kNoonInJapan = 1798081200;
constexpr std::int64_t kNextNoonInJapan = kNoonInJapan + 86400;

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
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            testsupport::WaitFor(pid_, 10);
        }
    }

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
};

TEST_F(PointsE2e, APlayerSignsInOnThePortalAndARunCompletesTheRunMission) {
    ASSERT_TRUE(tarnhill_test::SuiteDisplay::Running());
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(TitleRevealed(60));

    // The invitation after the first reveal; its sign-in opens the portal.
    ASSERT_TRUE(Until([&] { return Shown(sdk_->InfomationObj.Get()); }));
    ASSERT_NO_FATAL_FAILURE(Press(points::kInfoLoginButton));
    ASSERT_TRUE(PageLoaded("login_check.php"));

    // Register on the sign-in host's pages, as a player types it.
    Script(
        "var a = Array.from(document.querySelectorAll('a')).find(function (l) {"
        "  return l.href.indexOf('/ap/register') >= 0; });"
        "a ? (a.click(), 'ok') : 'none'");
    ASSERT_TRUE(PageLoaded(signInHost_ + "/ap/register"));
    EXPECT_EQ(Script("var f = document.querySelector('form');"
                     "f.querySelector('[name=login]').value = 'hanako';"
                     "f.querySelector('[name=password]').value = 'correct horse';"
                     "var p2 = f.querySelector('[name=password2]');"
                     "if (p2) p2.value = 'correct horse';"
                     "f.querySelector('button[type=submit]').click(); 'sent'"),
              "sent");
    ASSERT_TRUE(Until([] { return PlumoSDK::Logined; }, 30));
    const std::string userId = PlumoData::LoadString(PlumoSDK::kUserIdKey, "");
    const std::string token = PlumoData::LoadString(PlumoSDK::kTokenKey, "");
    ASSERT_FALSE(userId.empty());
    ASSERT_FALSE(token.empty());
    const std::string store = engine::Settings::DumpJson();
    for (const std::string& word : {std::string("UserID"), std::string("Token"), userId, token}) {
        EXPECT_EQ(store.find(word), std::string::npos) << word << " in " << store;
    }
    // The sign-in's checks and points.
    ASSERT_TRUE(GameRequestsReach(3)) << testsupport::ReadFile(service_ / "access.log");
    ASSERT_TRUE(Until([] {
        return PlumoSDK::CompleteFlag.size() == 2 &&
               engine::HttpClient::Instance()->ActiveCount() == 0;
    }));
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
