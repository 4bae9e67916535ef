// The portal in the real web engine (offscreen on the headless host, under a
// private Xvfb) against the stand-in's pages: the entry page gets the stored
// token, the user agent carries the marker, a player signs in on the pages
// and the game stores the sign-in encrypted and asks the service at once,
// and the store, video and sign-out links reach the game as messages.
#include <gtest/gtest.h>

#include <optional>

#include "platform/services/web_view.h"
#include "points/points_scene.h"
#include "sdl/xvfb_display.h"

namespace points_test {
namespace {

class PortalEngine : public PointsScene {
  protected:
    static void SetUpTestSuite() { tarnhill_test::SuiteDisplay::Start(); }
    static void TearDownTestSuite() { tarnhill_test::SuiteDisplay::Stop(); }
    void SetUp() override {
        useRecordingView_ = false;
        PointsScene::SetUp();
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
};

TEST_F(PortalEngine, APlayerSignsInOnThePortalsPages) {
    ASSERT_TRUE(tarnhill_test::SuiteDisplay::Running());
    PlumoData::SaveString(PlumoSDK::kTokenKey, "old-token");
    ASSERT_NO_FATAL_FAILURE(StartGame());
    ASSERT_TRUE(TitleRevealed(60));
    ASSERT_NE(engine::WebViewFactory::Active(), nullptr);
    ASSERT_EQ(engine::WebViewFactory::Active()->Kind(), "webkit-offscreen");
    ASSERT_FALSE(PlumoSDK::Logined);

    sdk_->Show();
    ASSERT_TRUE(PageLoaded("login_check.php"));
    EXPECT_EQ(Script("document.getElementById('token').textContent"), "old-token");
    const std::string agent = Script("navigator.userAgent");
    EXPECT_TRUE(agent.ends_with(" TarnhillPortal")) << agent;

    Script("document.getElementById('signin').click(); 'ok'");
    ASSERT_TRUE(Until([] { return PlumoSDK::Logined; }, 30));
    EXPECT_EQ(PlumoData::LoadString(PlumoSDK::kUserIdKey, ""), "u5");
    EXPECT_EQ(PlumoData::LoadString(PlumoSDK::kTokenKey, ""), "portal-token-1");
    const std::string store = engine::Settings::DumpJson();
    for (const char* word : {"UserID", "Token", "u5", "portal-token-1"}) {
        EXPECT_EQ(store.find(word), std::string::npos) << word;
    }
    ASSERT_TRUE(Answered(3));
    EXPECT_EQ(stand_->Requests("Yet").at(0).Field("UserId"), "u5");
    EXPECT_EQ(stand_->Requests("Yet").at(0).Field("Token"), "portal-token-1");

    // Back on the entry page, its links are messages, never loaded.
    sdk_->Show();  // open already: nothing new
    sdk_->View()->Load(sdk_->PortalEntryUrl());
    ASSERT_TRUE(PageLoaded("login_check.php"));
    Script("document.getElementById('store').click(); 'ok'");
    ASSERT_TRUE(Until([&] { return !opened_.empty(); }, 10));
    EXPECT_EQ(opened_.back(), "https://store.test/app?id=424242");
    Script("document.getElementById('video').click(); 'ok'");
    ASSERT_TRUE(Until([&] { return ads_.videoPlay == 1; }, 10));
    CmnMng::plumoDoubleReward.Call(true);
    ASSERT_TRUE(PageLoaded("mission_get.php"));
    EXPECT_EQ(Script("document.title"), "Video True");

    sdk_->View()->Load(sdk_->PortalEntryUrl());
    ASSERT_TRUE(PageLoaded("login_check.php"));
    Script("document.getElementById('logout').click(); 'ok'");
    ASSERT_TRUE(Until([&] { return !sdk_->showFlag; }, 10));
    EXPECT_FALSE(PlumoSDK::Logined);
    EXPECT_EQ(sdk_->View(), nullptr);
}

}  // namespace
}  // namespace points_test
