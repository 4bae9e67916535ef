// The launcher's web page panel in the game as `tarnhill` builds it, with the
// real web engine (offscreen on the headless host, under a private Xvfb) and
// the maker's server on loopback: the help page is loaded and read back by
// script against the page file the server renders, the panel slides in and
// out with a second close press during the slide doing nothing, and a link
// to the game's message scheme reaches the game instead of being loaded.
#include <gtest/gtest.h>

#include "launcher/MLWebViewMng.h"
#include "launcher/launcher_scene.h"
#include "platform/services/web_view.h"
#include "sdl/xvfb_display.h"
#include "services/CmnMng.h"
#include "support/page_files.h"

namespace {

using tarnhill_test::Element;
using tarnhill_test::PageFile;

class WebPanelEngine : public tarnhill_test::LauncherScene {
  protected:
    static void SetUpTestSuite() { tarnhill_test::SuiteDisplay::Start(); }
    static void TearDownTestSuite() { tarnhill_test::SuiteDisplay::Stop(); }

    // Runs a script in the page and waits for its answer.
    std::string Script(const std::string& script) {
        std::optional<std::string> answer;
        MLWebViewMng::webView->RunScript(script, [&](bool ok, const std::string& text) {
            answer = ok ? text : "error: " + text;
        });
        EXPECT_TRUE(tarnhill_test::RunUntil(
            *host_, [&] { return answer.has_value(); }, 30));
        return answer.value_or("");
    }
};

TEST_F(WebPanelEngine, TheHelpPageOpensInTheRealEngineAndTheLinksOfTheGamesSchemeComeBack) {
    ASSERT_TRUE(tarnhill_test::SuiteDisplay::Running());
    tarnhill_test::LauncherServer server;
    server.Publish({.version = kRunningVersion});
    StartGame(server.Url());
    ASSERT_TRUE(TitleRevealed(60));
    ASSERT_NE(engine::WebViewFactory::Active(), nullptr);
    ASSERT_EQ(engine::WebViewFactory::Active()->Kind(), "webkit-offscreen");

    MLWebViewMng* panel = MLWebViewMng::Panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(MLWebViewMng::Open("help"));
    ASSERT_TRUE(tarnhill_test::RunUntil(
        *host_, [&] { return panel->Showing() == MLWebViewMng::State::Open; }, 10));
    ASSERT_NE(MLWebViewMng::webView, nullptr);
    EXPECT_TRUE(MLWebViewMng::webView->Visible());
    ASSERT_TRUE(tarnhill_test::RunUntil(
        *host_,
        [&] {
            return !MLWebViewMng::webView->Loading() &&
                   MLWebViewMng::webView->Url().find("help.php") != std::string::npos;
        },
        30));
    EXPECT_EQ(MLWebViewMng::webView->Url(), server.Url() + "appli/Tarnhill/help.php?Lang=En");

    // What the page shows is what the maker wrote in its file.
    const std::string file = PageFile("help.en.html");
    ASSERT_FALSE(Element(file, "title").empty());
    EXPECT_EQ(Script("document.title"), Element(file, "title"));
    EXPECT_EQ(Script("document.querySelector('h1').textContent.trim()"), Element(file, "h1"));
    EXPECT_NE(Script("navigator.userAgent").find(engine::Config::GetString("UserAgentMarker")),
              std::string::npos);

    // A link to the game's scheme, clicked on the page, is a message.
    std::vector<std::string> messages;
    const auto hook = MLWebViewMng::pageMessage.Add(
        [&](const std::string& message) { messages.push_back(message); });
    Script(
        "var a = document.createElement('a'); a.href = 'tarnhill://close?from=help';"
        "a.textContent = 'x'; document.body.appendChild(a); a.click(); 'clicked'");
    ASSERT_TRUE(tarnhill_test::RunUntil(
        *host_, [&] { return !messages.empty(); }, 10));
    EXPECT_EQ(messages, std::vector<std::string>{"tarnhill://close?from=help"});
    EXPECT_EQ(MLWebViewMng::webView->Url(), server.Url() + "appli/Tarnhill/help.php?Lang=En");
    MLWebViewMng::pageMessage.Remove(hook);

    // Close, and a second press while it slides out changes nothing.
    panel->OnCloseButton();
    EXPECT_EQ(panel->Showing(), MLWebViewMng::State::Closing);
    EXPECT_TRUE(CmnMng::processFlag);
    host_->Step(2);
    panel->OnCloseButton();
    EXPECT_EQ(panel->Showing(), MLWebViewMng::State::Closing);
    ASSERT_TRUE(tarnhill_test::RunUntil(
        *host_, [&] { return panel->Showing() == MLWebViewMng::State::Closed; }, 10));
    EXPECT_EQ(MLWebViewMng::webView, nullptr);
    EXPECT_FALSE(CmnMng::processFlag);
    EXPECT_FALSE(OverlayUp());
}

}  // namespace
