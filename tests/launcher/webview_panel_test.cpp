// The launcher's web page panel on the headless host with a recording view:
// the page table, the slides with the view's frame following the panel, the
// close button by pointer and keyboard, the busy flag, the back key, the tall
// screen layout and a window that changes size.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/engine/key_input.h"
#include "webpanel_scene.h"

namespace webpanel_test {
namespace {

using engine::RecordingWebView;
using State = MLWebViewMng::State;

class WebViewPanel : public WebPanelScene {};

// Keeps a test's subscriber on a hook list for the test's scope only: the
// lists outlive the test.
template <class List>
class Subscription {
  public:
    Subscription(List& list, typename List::Function function)
        : list_(list), id_(list.Add(std::move(function))) {}
    ~Subscription() { list_.Remove(id_); }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

  private:
    List& list_;
    typename List::Id id_;
};

TEST_F(WebViewPanel, PageTableByTypeAndSystemLanguage) {
    struct Case {
        const char* language;
        const char* type;
        const char* title;
        const char* url;
    };
    const Case cases[] = {
        {"Japanese", "help", "ヘルプ", "https://launcher.test/appli/Tarnhill/help.php?Lang=Ja"},
        {"English", "help", "HELP", "https://launcher.test/appli/Tarnhill/help.php?Lang=En"},
        {"Japanese", "privacy", "プライバシーポリシー", "https://maker.test/appli/privacy/jp/"},
        {"English", "privacy", "PRIVACY POLICY", "https://maker.test/appli/privacy/en/"},
        {"Japanese", "other", "お知らせ", "https://launcher.test/appli/Tarnhill/news.php?Lang=Ja"},
        {"English", "other", "お知らせ", "https://launcher.test/appli/Tarnhill/news.php?Lang=En"},
    };
    ASSERT_NO_FATAL_FAILURE(Build());
    int opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.type);
        SetLanguage(c.language);
        OpenAndWait(c.type, "お知らせ", "news");
        ++opened;
        RecordingWebView* view = views_->Newest();
        ASSERT_NE(view, nullptr);
        // A new view for every opening, the one before long gone.
        EXPECT_EQ(view->Serial(), opened);
        EXPECT_EQ(views_->Live().size(), 1u);
        EXPECT_EQ(view->Loads(), std::vector<std::string>{c.url});
        EXPECT_EQ(panel_->TitleText->text, c.title);
        EXPECT_EQ(MLWebViewMng::webView, view);
        panel_->OnCloseButton();
        WaitClosed();
        EXPECT_EQ(views_->Destroyed(), opened);
    }

    // A type the table does not know keeps the title and the address.
    SetLanguage("English");
    OpenAndWait("faq");
    EXPECT_EQ(views_->Newest()->Loads(),
              std::vector<std::string>{"https://launcher.test/appli/Tarnhill/news.php?Lang=En"});
    EXPECT_EQ(panel_->TitleText->text, "お知らせ");
}

TEST_F(WebViewPanel, WithoutMarloUsesItsOwnFolderAndTheLayerAboveIt) {
    ASSERT_NO_FATAL_FAILURE(Build(540, 960, /*withMarlo=*/false));
    OpenAndWait("help");
    EXPECT_EQ(views_->Newest()->Loads(),
              std::vector<std::string>{"https://launcher.test/appli/Tarnhill/help.php?Lang=En"});
    EXPECT_TRUE(OverlayUp());
    panel_->OnCloseButton();
    WaitClosed();
    EXPECT_FALSE(OverlayUp());
}

TEST_F(WebViewPanel, OpeningLoadsHiddenThenSlidesInWithTheFrameAtEveryStep) {
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_FALSE(panel_->Owner()->ActiveSelf());
    ASSERT_TRUE(MLWebViewMng::Open("help"));

    // The caller's part: the layer up, the panel active, busy until it is in.
    EXPECT_TRUE(OverlayUp());
    EXPECT_TRUE(panel_->Owner()->ActiveSelf());
    EXPECT_TRUE(CmnMng::processFlag);
    EXPECT_EQ(background_->GetComponent<engine::Sprite>()->color,
              engine::Color(1.0f, 1.0f, 1.0f, 0.0f));
    RecordingWebView* view = views_->Newest();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->HasCallbacks());
    EXPECT_TRUE(view->Spinner());
    EXPECT_TRUE(view->BackKeyIgnored());
    EXPECT_FALSE(view->Visible());
    ASSERT_EQ(view->Loads().size(), 1u);
    // Bound to the web area before the load starts.
    ASSERT_GE(view->FirstCall("SetFrame"), 0);
    EXPECT_LT(view->FirstCall("SetFrame"), view->FirstCall("Load"));
    EXPECT_GT(view->FirstCall("SetBackKeyIgnored on"), view->FirstCall("SetCallbacks"));

    // Each frame of the slide: the body a step higher, the view's frame on
    // the web area where the body now is, the view still hidden.
    std::vector<float> steps;
    for (int frame = 0; frame < 60 && panel_->Showing() == State::Opening; ++frame) {
        const std::size_t framesBefore = view->Frames().size();
        host_->Step();
        if (view->Frames().size() == framesBefore) {
            continue;  // the frame before the slide begins
        }
        steps.push_back(ContentY());
        EXPECT_TRUE(Near(view->Frame(), ExpectedFrame(ContentY()))) << "step " << steps.size();
        if (panel_->Showing() == State::Opening) {
            EXPECT_FALSE(view->Visible()) << "step " << steps.size();
            EXPECT_TRUE(CmnMng::processFlag);
        }
    }
    ASSERT_EQ(panel_->Showing(), State::Open);

    // 0.2 s at 60 frames a second, linear, from the layer's centre height below.
    ASSERT_EQ(steps.size(), 12u);
    const float distance = OverlayHeight() / 2;
    const float stride = distance / 12;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_NEAR(steps[i], -distance + stride * static_cast<float>(i + 1), 0.01f) << i;
    }
    EXPECT_FLOAT_EQ(ContentY(), 0.0f);
    EXPECT_TRUE(Near(view->Frame(), ExpectedFrame(0.0f)));
    EXPECT_TRUE(view->Visible());
    EXPECT_FALSE(CmnMng::processFlag);

    // The page's own events turn the spinner off.
    view->FinishPage();
    EXPECT_FALSE(view->Spinner());
}

TEST_F(WebViewPanel, ClosingSlidesOutDestroysTheViewAndASecondPressDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(Build());
    OpenAndWait("help");
    RecordingWebView* view = views_->Newest();
    const std::size_t framesAtOpen = view->Frames().size();

    host_->TapAtWorld(CloseButtonAt());  // press, a frame, release, a frame
    ASSERT_EQ(panel_->Showing(), State::Closing);
    EXPECT_TRUE(CmnMng::processFlag);
    EXPECT_TRUE(view->Visible());

    // A second press half-way down: the busy flag turns it away.
    host_->TapAtWorld(CloseButtonAt());
    panel_->OnCloseButton();
    int slideFrames = 2;  // the two frames of that press
    float last = ContentY();
    std::size_t framesSeen = view->Frames().size();
    while (panel_->Showing() == State::Closing && slideFrames < 60) {
        host_->Step();
        ++slideFrames;
        if (panel_->Showing() != State::Closing) {
            break;  // the view has gone with the last step
        }
        EXPECT_LT(ContentY(), last);
        last = ContentY();
        framesSeen = view->Frames().size();
        EXPECT_TRUE(Near(view->Frame(), ExpectedFrame(ContentY()))) << "frame " << slideFrames;
    }
    ASSERT_EQ(panel_->Showing(), State::Closed);
    // One slide of 0.2 s, a frame bound at each of its steps: the second
    // press made no second slide.
    EXPECT_EQ(slideFrames, 12);
    EXPECT_EQ(framesSeen - framesAtOpen, 11u);

    // The view is gone, nothing is busy, the layer and the panel are down.
    EXPECT_EQ(views_->Destroyed(), 1);
    EXPECT_TRUE(views_->Live().empty());
    EXPECT_EQ(MLWebViewMng::webView, nullptr);
    EXPECT_FALSE(CmnMng::processFlag);
    EXPECT_FALSE(OverlayUp());
    EXPECT_FALSE(panel_->Owner()->ActiveSelf());
    EXPECT_NEAR(ContentY(), -OverlayHeight() / 2, 0.01f);

    // The panel opens again, with a new view.
    OpenAndWait("privacy");
    EXPECT_EQ(views_->Newest()->Serial(), 2);
}

TEST_F(WebViewPanel, CloseIsRefusedWhileSlidingIn) {
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_TRUE(MLWebViewMng::Open("help"));
    host_->Step(4);
    ASSERT_EQ(panel_->Showing(), State::Opening);
    host_->TapAtWorld(CloseButtonAt());
    panel_->OnCloseButton();
    // Even with the busy flag cleared by someone else, a panel still sliding
    // in does not start closing.
    CmnMng::processFlag = false;
    panel_->OnCloseButton();
    EXPECT_EQ(panel_->Showing(), State::Opening);
    ASSERT_TRUE(StepUntil([&] { return panel_->Showing() == State::Open; }, 30));
    EXPECT_TRUE(views_->Newest()->Visible());
    EXPECT_FALSE(MLWebViewMng::Open("privacy")) << "one page at a time";
}

TEST_F(WebViewPanel, CloseButtonWorksFromTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(Build());
    OpenAndWait("help");
    host_->PressKey(engine::Key::Tab);
    engine::TouchArea* focused = host_->Keys().Focus().Focused();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->Owner()->Name(), MLWebViewMng::kCloseButton);
    host_->PressKey(engine::Key::Enter);
    host_->Step();
    EXPECT_NE(panel_->Showing(), State::Open);
    WaitClosed();
    EXPECT_EQ(views_->Destroyed(), 1);
}

TEST_F(WebViewPanel, BackKeyNeitherClosesNorGoesBack) {
    ASSERT_NO_FATAL_FAILURE(Build());
    // A screen under the panel that would act on the key if it were left.
    int seenFree = 0;
    Subscription screen(CmnMng::backKey, [&](bool& taken) { seenFree += taken ? 0 : 1; });

    ASSERT_TRUE(MLWebViewMng::Open("help"));
    bool taken = false;
    CmnMng::backKey.Call(taken);
    EXPECT_TRUE(taken) << "while sliding in";
    ASSERT_TRUE(StepUntil([&] { return panel_->Showing() == State::Open; }, 30));

    RecordingWebView* view = views_->Newest();
    taken = false;
    CmnMng::backKey.Call(taken);
    EXPECT_TRUE(taken);
    EXPECT_EQ(seenFree, 0);
    EXPECT_EQ(panel_->Showing(), State::Open);
    EXPECT_EQ(view->BackCount(), 0);
    EXPECT_TRUE(view->BackKeyIgnored());

    panel_->OnCloseButton();
    WaitClosed();
    taken = false;
    CmnMng::backKey.Call(taken);
    EXPECT_FALSE(taken) << "a closed panel leaves the key to the screens";
}

TEST_F(WebViewPanel, TallScreenLowersTheBarAndKeepsTheBottomMarginFree) {
    // A phone of 19.5:9 at the desktop's width.
    ASSERT_NO_FATAL_FAILURE(Build(540, 1170));
    UiMng::safeArea = true;
    UiMng::addBot = 50;
    // The layout pass ends with the panel's set-up.
    UiMng::webViewInit.Call();

    const float h = OverlayHeight();
    const auto* bar = panel_->TopObj->GetComponent<engine::LayoutRect>();
    ASSERT_NE(bar, nullptr);
    const float barTop = panel_->TopObj->LocalPosition().y + bar->size.y / 2;
    EXPECT_NEAR(barTop, h / 2 - 40.0f, 0.01f);
    const engine::LayoutRect& area = *panel_->WebviewObjRect;
    const float areaTop = area.Owner()->LocalPosition().y + area.size.y / 2;
    const float areaBottom = area.Owner()->LocalPosition().y - area.size.y / 2;
    EXPECT_NEAR(areaTop, barTop - bar->size.y, 0.01f);
    EXPECT_NEAR(areaBottom - (-h / 2), 152.0f, 0.01f);
    EXPECT_NEAR(ContentY(), -h, 0.01f) << "closed, one screen below";

    OpenAndWait("help");
    const engine::ScreenRect frame = views_->Newest()->Frame();
    EXPECT_TRUE(Near(frame, ExpectedFrame(0.0f)));
    // 152 reference pixels free at the bottom of the screen.
    EXPECT_NEAR(height() - (frame.y + frame.height), 152.0f * Scale(), 1.0f);
}

TEST_F(WebViewPanel, OpenViewFollowsTheWindowWhenItChangesSize) {
    ASSERT_NO_FATAL_FAILURE(Build(540, 960));
    OpenAndWait("help");
    host_->SetScreenSize(720, 1280);
    host_->Step(2);
    EXPECT_EQ(panel_->Showing(), State::Open);
    EXPECT_TRUE(Near(views_->Newest()->Frame(), ExpectedFrame(0.0f)));
    EXPECT_EQ(views_->Newest()->Frame().width, 720);
}

TEST_F(WebViewPanel, PageLinksToTheGameSchemeAreMessages) {
    ASSERT_NO_FATAL_FAILURE(Build());
    std::vector<std::string> messages;
    Subscription game(MLWebViewMng::pageMessage,
                      [&](const std::string& m) { messages.push_back(m); });
    OpenAndWait("help");
    RecordingWebView* view = views_->Newest();
    EXPECT_TRUE(view->FollowLink("tarnhill:close?from=help"));
    EXPECT_FALSE(view->FollowLink("https://launcher.test/appli/Tarnhill/other.php"));
    EXPECT_EQ(messages, std::vector<std::string>{"tarnhill:close?from=help"});
}

TEST_F(WebViewPanel, WithoutAWebViewThePanelStillOpensAndCloses) {
    ASSERT_NO_FATAL_FAILURE(Build());
    engine::WebViewFactory::SetActive(nullptr);
    views_ = nullptr;
    OpenAndWait("help");
    EXPECT_EQ(MLWebViewMng::webView, nullptr);
    EXPECT_FALSE(CmnMng::processFlag);
    panel_->OnCloseButton();
    WaitClosed();
    EXPECT_FALSE(panel_->Owner()->ActiveSelf());
}

TEST_F(WebViewPanel, TakenAwayMidSlideLeavesNoViewAndNothingBusy) {
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_TRUE(MLWebViewMng::Open("help"));
    host_->Step(5);
    panel_->Owner()->SetActive(false);
    EXPECT_EQ(panel_->Showing(), State::Closed);
    EXPECT_TRUE(views_->Live().empty());
    EXPECT_EQ(MLWebViewMng::webView, nullptr);
    EXPECT_FALSE(CmnMng::processFlag);
    host_->Step(20);
    OpenAndWait("help");
    EXPECT_EQ(views_->Newest()->Serial(), 2);
}

}  // namespace
}  // namespace webpanel_test
