// The recording web view that scene tests use where no page is needed: what
// it keeps of the calls, the page's part a test plays, and the factory's
// count of views.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/services/recording_web_view.h"

namespace {

using engine::RecordingWebView;
using engine::RecordingWebViewFactory;

struct Events {
    std::vector<std::string> seen;
    engine::WebViewCallbacks Callbacks() {
        engine::WebViewCallbacks c;
        c.pageStarted = [this](const std::string& url) { seen.push_back("started " + url); };
        c.pageFinished = [this](const std::string& url) { seen.push_back("finished " + url); };
        c.pageFailed = [this](const std::string& url, const std::string& error) {
            seen.push_back("failed " + url + " " + error);
        };
        c.message = [this](const std::string& m) { seen.push_back("message " + m); };
        return c;
    }
};

TEST(RecordingWebView, KeepsTheCallsAndPlaysThePage) {
    RecordingWebViewFactory factory;
    auto made = factory.Create();
    auto* view = static_cast<RecordingWebView*>(made.get());
    Events events;
    view->SetCallbacks(events.Callbacks());
    view->SetMessageSchemes({"Tarnhill"});
    view->SetUserAgentMarker("TarnhillGame");
    view->SetFrame({0, 96, 540, 700});
    view->SetSpinner(true);
    view->SetBackKeyIgnored(true);
    view->Load("http://127.0.0.1:8080/appli/Tarnhill/help.php?Lang=En");

    EXPECT_EQ(view->Calls(),
              (std::vector<std::string>{
                  "SetCallbacks", "SetMessageSchemes tarnhill", "SetUserAgentMarker TarnhillGame",
                  "SetFrame 0,96 540x700", "SetSpinner on", "SetBackKeyIgnored on",
                  "Load http://127.0.0.1:8080/appli/Tarnhill/help.php?Lang=En"}));
    EXPECT_TRUE(view->Loading());
    EXPECT_FALSE(view->Visible());
    EXPECT_EQ(view->UserAgent(), std::string(RecordingWebView::kBaseUserAgent) + " TarnhillGame");

    // A finish without a start reports both, in order; the load is over.
    view->FinishPage();
    EXPECT_FALSE(view->Loading());
    // A link to a message scheme (any letter case) is handed over, not loaded.
    EXPECT_TRUE(view->FollowLink("TARNHILL:reward?id=3"));
    EXPECT_EQ(view->Url(), "http://127.0.0.1:8080/appli/Tarnhill/help.php?Lang=En");
    // Any other link is a load.
    EXPECT_FALSE(view->FollowLink("http://127.0.0.1:8080/appli/Tarnhill/other.php"));
    EXPECT_TRUE(view->Loading());
    view->FailPage("refused");
    EXPECT_EQ(events.seen, (std::vector<std::string>{
                               "started http://127.0.0.1:8080/appli/Tarnhill/help.php?Lang=En",
                               "finished http://127.0.0.1:8080/appli/Tarnhill/help.php?Lang=En",
                               "message TARNHILL:reward?id=3",
                               "failed http://127.0.0.1:8080/appli/Tarnhill/other.php refused"}));
    EXPECT_EQ(view->Messages(), std::vector<std::string>{"TARNHILL:reward?id=3"});
    // A scheme that merely begins like the message scheme is not one.
    EXPECT_FALSE(view->FollowLink("tarnhillx:close"));
}

TEST(RecordingWebView, ScriptsWaitForTheirAnswersInOrder) {
    RecordingWebViewFactory factory;
    auto view = factory.Create();
    auto* rec = static_cast<RecordingWebView*>(view.get());
    std::vector<std::string> answers;
    view->RunScript("document.title", [&](bool ok, const std::string& r) {
        answers.push_back((ok ? "ok " : "error ") + r);
    });
    view->RunScript("throw 1", [&](bool ok, const std::string& r) {
        answers.push_back((ok ? "ok " : "error ") + r);
    });
    EXPECT_EQ(rec->ScriptsWaiting(), 2u);
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(rec->AnswerScript(true, "Help"));
    EXPECT_TRUE(rec->AnswerScript(false, "uncaught 1"));
    EXPECT_FALSE(rec->AnswerScript(true, "nobody asked"));
    EXPECT_EQ(answers, (std::vector<std::string>{"ok Help", "error uncaught 1"}));
    EXPECT_EQ(rec->Scripts(), (std::vector<std::string>{"document.title", "throw 1"}));
}

TEST(RecordingWebView, FactoryCountsLiveAndDestroyedViewsEvenAfterItGoes) {
    auto factory = std::make_unique<RecordingWebViewFactory>();
    EXPECT_EQ(factory->Kind(), "recording");
    auto first = factory->Create();
    auto second = factory->Create();
    EXPECT_EQ(factory->Created(), 2);
    EXPECT_EQ(factory->Newest(), second.get());
    second.reset();
    EXPECT_EQ(factory->Newest(), first.get());
    EXPECT_EQ(factory->Destroyed(), 1);
    // The factory replaced while a view lives: the view goes later, safely.
    factory.reset();
    first.reset();
}

TEST(RecordingWebView, ACallbackMayDestroyItsView) {
    RecordingWebViewFactory factory;
    std::unique_ptr<engine::WebView> view = factory.Create();
    auto* rec = static_cast<RecordingWebView*>(view.get());
    int finished = 0;
    engine::WebViewCallbacks c;
    c.pageStarted = [&](const std::string&) { view.reset(); };
    c.pageFinished = [&](const std::string&) { ++finished; };
    rec->SetCallbacks(c);
    rec->Load("http://127.0.0.1:8080/");
    rec->FinishPage();
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(factory.Destroyed(), 1);
}

}  // namespace
