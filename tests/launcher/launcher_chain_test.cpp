// The launcher's start-up chain against the real tarnhill-server on loopback:
// what the operator publishes decides whether the title comes, which alert
// shows, and what the game learns (area, ad flags, store id).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "frontend/UiMng.h"
#include "launcher/Marlo.h"
#include "launcher/launcher_scene.h"
#include "platform/engine/keyboard_focus.h"
#include "platform/engine/keys.h"
#include "platform/engine/physics.h"
#include "platform/system/log.h"

namespace {

using tarnhill_test::Publication;

class LauncherChain : public tarnhill_test::LauncherScene {
  protected:
    void StartServer() { server_ = std::make_unique<tarnhill_test::LauncherServer>(); }
    std::string ServerUrl() const { return server_->Url(); }
    void TearDown() override {
        LauncherScene::TearDown();
        server_.reset();
    }

    std::unique_ptr<tarnhill_test::LauncherServer> server_;
};

TEST_F(LauncherChain, ANormalStartRevealsTheTitleWithWhatTheServerSaid) {
    StartServer();
    Publication p;
    p.fullAd = true;
    p.storeId = "org.tarnhill.store";
    tarnhill_test::Publish(server_->Store(), p);
    server_->Store().AddCommonInfo("iPadModel", "iPad14");
    server_->Store().AddCommonInfo("iPhoneSize", "1179,2556");
    engine::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(StartGame(ServerUrl()));

    // The overlay covers the start while the chain runs.
    EXPECT_TRUE(OverlayUp());
    ASSERT_TRUE(ChainEnds());
    EXPECT_EQ(AlertShown(), "");
    EXPECT_FALSE(OverlayUp());
    EXPECT_FALSE(marlo_->boxCollider->Enabled());
    EXPECT_FALSE(marlo_->NonNetworkFlag);
    EXPECT_EQ(DataMng::Area, "JP");
    EXPECT_TRUE(log.Contains("country_code: JP"));
    EXPECT_TRUE(Marlo::FullAdFlag);
    EXPECT_FALSE(Marlo::FullAdVideoFlag);
    EXPECT_EQ(Marlo::AppID, "org.tarnhill.store");
    EXPECT_EQ(Marlo::Version, "1.2.0");
    EXPECT_NE(std::find(Marlo::iPadModelList.begin(), Marlo::iPadModelList.end(), "iPad14"),
              Marlo::iPadModelList.end());
    EXPECT_NE(std::find(Marlo::iPhoneList.begin(), Marlo::iPhoneList.end(),
                        std::pair<float, float>{1179, 2556}),
              Marlo::iPhoneList.end());
    EXPECT_TRUE(UiMng::mng->LayoutDone());
    EXPECT_TRUE(Marlo::adSettingDone);
    EXPECT_TRUE(log.Contains("Notification is null"));
    ASSERT_TRUE(TitleRevealed());
    EXPECT_EQ(log.Count("Start-up: the second phase begins"), 1);
}

// One alert at most, by priority; a start-up alert keeps the overlay up over
// the title even though the second phase started under it.
TEST_F(LauncherChain, TheOperatorsSettingsShowTheirAlertByPriority) {
    struct Case {
        const char* what;
        Publication publication;
        bool notice;
        const char* alert;
    };
    Publication maintenance;
    maintenance.appMaintenance = true;
    Publication allMaintenance;
    allMaintenance.allMaintenance = true;
    Publication update;
    update.version = "1.3.0";
    Publication inReview;
    inReview.version = "1.3.0";
    inReview.reviewVer = "1.2.0";
    Publication both = maintenance;
    both.version = "1.10";  // 110 < 120: the running 1.2.0 is newer
    Publication updateAndMaintenance = maintenance;
    updateAndMaintenance.version = "1.2.1";
    const Case cases[] = {
        {"maintenance of the app", maintenance, false, "maintenance"},
        {"maintenance of every app", allMaintenance, false, "maintenance"},
        {"a newer version", update, false, "update"},
        {"the running version in review", inReview, false, ""},
        {"an older published version", both, false, "maintenance"},
        {"update and maintenance", updateAndMaintenance, false, "update"},
        {"a notice", Publication{}, true, "news"},
        {"a notice under maintenance", maintenance, true, "maintenance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartServer();
        tarnhill_test::Publish(server_->Store(), c.publication);
        if (c.notice) {
            srv::NoticeRecord notice;
            notice.bundle = "tarnhill";
            notice.textJp = "お知らせです";
            notice.textEn = "A notice";
            server_->Store().AddNotice(notice);
        }
        ASSERT_NO_FATAL_FAILURE(StartGame(ServerUrl()));
        ASSERT_TRUE(ChainEnds());
        EXPECT_EQ(AlertShown(), c.alert);
        EXPECT_EQ(OverlayUp(), std::string(c.alert) != "");
        // The ad start-up is not held back by an alert.
        EXPECT_TRUE(Marlo::adSettingDone);
        hub_.reset();
        host_.reset();
        server_.reset();
    }
}

TEST_F(LauncherChain, ANoticeWithALinkShowsItsTextThenItsButtonsAndOpensTheLink) {
    StartServer();
    tarnhill_test::Publish(server_->Store(), Publication{});
    srv::NoticeRecord notice;
    notice.bundle = "tarnhill";
    notice.textJp = "新しいステージが追加されました";
    notice.textEn = "A new stage is out";
    notice.linkUrl = "http://127.0.0.1:9/news/1";
    server_->Store().AddNotice(notice);
    ASSERT_NO_FATAL_FAILURE(StartGame(ServerUrl()));
    ASSERT_TRUE(ChainEnds());
    EXPECT_EQ(AlertShown(), "news");
    EXPECT_EQ(marlo_->NewsDiscript->text, "A new stage is out");
    EXPECT_EQ(marlo_->LinkURL, "http://127.0.0.1:9/news/1");
    // The buttons come with the laid-out text, not before.
    ASSERT_TRUE(StepUntil([&] { return Shown(marlo_->NewsCloseObj); }, 10));
    EXPECT_GT(marlo_->NoticeBoxHeight(), 0.0f);
    EXPECT_TRUE(Shown(marlo_->NewsCheckObj));

    ASSERT_NO_FATAL_FAILURE(Press("NewsCheckBtn"));
    const std::string opened = testsupport::ReadFile((dir_ / "opened.jsonl").string());
    EXPECT_NE(opened.find("http://127.0.0.1:9/news/1"), std::string::npos) << opened;

    // Close: the panels at once, the overlay a quarter second later, and the
    // title takes taps again.
    ASSERT_NO_FATAL_FAILURE(Press("NewsCloseBtn"));
    EXPECT_EQ(AlertShown(), "");
    EXPECT_TRUE(OverlayUp());
    ASSERT_TRUE(StepUntil([&] { return !OverlayUp(); }, 20));
    EXPECT_FALSE(Shown(marlo_->AlertObj));
}

// The chain runs on with its server gone for all but the country check, and
// the network alert's Retry runs it again once the server is back.
TEST_F(LauncherChain, WithoutTheServerTheNetworkAlertShowsAndRetryReachesTheTitle) {
    engine::Device::ApplyOverride("utc-offset", "+09:00");
    engine::LogCapture log;
    const int nobody = testsupport::FreePort();
    ASSERT_NO_FATAL_FAILURE(StartGame("http://127.0.0.1:" + std::to_string(nobody) + "/"));
    ASSERT_TRUE(ChainEnds());
    EXPECT_EQ(AlertShown(), "network");
    EXPECT_TRUE(marlo_->NonNetworkFlag);
    // The time zone decided the area.
    EXPECT_EQ(DataMng::Area, "JP");
    EXPECT_TRUE(log.Contains("LanguageSetting: JP"));
    // The layout ran although the common information failed.
    EXPECT_TRUE(UiMng::mng->LayoutDone());
    EXPECT_FALSE(Marlo::adSettingDone);
    EXPECT_FALSE(TitleRevealed(1.0));

    StartServer();
    tarnhill_test::Publish(server_->Store(), Publication{});
    engine::Config::Set("LauncherURL", ServerUrl());
    ASSERT_NO_FATAL_FAILURE(Press("NetworkRetryBtn"));
    // A second press while the retried chain runs starts nothing beside it.
    ASSERT_TRUE(marlo_->ChainRunning());
    marlo_->ButtonControl("Retry");
    // The network panel stays while the new chain runs.
    EXPECT_EQ(AlertShown(), "network");
    ASSERT_TRUE(ChainEnds(2));
    EXPECT_EQ(AlertShown(), "");
    EXPECT_FALSE(OverlayUp());
    ASSERT_TRUE(TitleRevealed());
    host_->Step(60);
    EXPECT_EQ(marlo_->ChainsEnded(), 2);
    EXPECT_EQ(log.Count("Start-up: the second phase begins"), 1);

    // A later chain (as a retry under an alert would run) starts nothing twice.
    marlo_->Init();
    ASSERT_TRUE(ChainEnds(3));
    EXPECT_EQ(log.Count("Start-up: the second phase begins"), 1);
}

}  // namespace

namespace {

// The alert's buttons take the keyboard as the title's do; the title's own
// buttons under the overlay are never reached.
TEST_F(LauncherChain, TheNoticeIsClosedWithTheKeyboard) {
    StartServer();
    tarnhill_test::Publish(server_->Store(), Publication{});
    server_->AddNotice("鍵盤で閉じる", "Closed by keys", "http://127.0.0.1:9/keys");
    ASSERT_NO_FATAL_FAILURE(StartGame(ServerUrl()));
    ASSERT_TRUE(ChainEnds());
    ASSERT_TRUE(StepUntil([&] { return Shown(marlo_->NewsCloseObj); }, 10));
    engine::KeyboardFocus& focus = host_->Keys().Focus();
    std::set<std::string> reached;
    for (int i = 0; i < 6; ++i) {
        host_->PressKey(engine::Key::Tab);
        ASSERT_NE(focus.Focused(), nullptr);
        reached.insert(focus.Focused()->Owner()->Name());
    }
    EXPECT_EQ(reached, (std::set<std::string>{"NewsCheckBtn", "NewsCloseBtn"}));
    while (focus.Focused()->Owner()->Name() != "NewsCloseBtn") {
        host_->PressKey(engine::Key::Tab);
    }
    host_->PressKey(engine::Key::Enter);
    EXPECT_EQ(AlertShown(), "");
    ASSERT_TRUE(StepUntil([&] { return !OverlayUp(); }, 20));
}

}  // namespace

namespace {

// A retried chain that ends in another alert shows it over the network panel,
// which stays up under it; the new alert's button takes the pointer.
TEST_F(LauncherChain, AnAlertAfterARetryShowsOverTheNetworkPanel) {
    const int nobody = testsupport::FreePort();
    ASSERT_NO_FATAL_FAILURE(StartGame("http://127.0.0.1:" + std::to_string(nobody) + "/"));
    ASSERT_TRUE(ChainEnds());
    ASSERT_EQ(AlertShown(), "network");

    StartServer();
    Publication maintenance;
    maintenance.appMaintenance = true;
    tarnhill_test::Publish(server_->Store(), maintenance);
    engine::Config::Set("LauncherURL", ServerUrl());
    ASSERT_NO_FATAL_FAILURE(Press("NetworkRetryBtn"));
    ASSERT_TRUE(ChainEnds(2));
    EXPECT_EQ(AlertShown(), "network+maintenance");
    engine::Object* twitter = engine::Object::FindInScene("TwitterBtn");
    ASSERT_NE(twitter, nullptr);
    engine::TouchArea* top = engine::Physics::OverlapPoint(twitter->Position().XY());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->Owner(), twitter);
    // The second chain had no failure: the game's second phase starts under it.
    EXPECT_TRUE(Marlo::adSettingDone);
}

}  // namespace
