// The scene side of the web view: a layout rectangle's screen frame through
// the UI layer and the main camera, and the view's life inside its object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/canvas.h"
#include "platform/engine/object.h"
#include "platform/quiet_host.h"
#include "platform/services/web_view_object.h"
#include "platform/system/log.h"

namespace {

using engine::ScreenRect;

// Keeps what the scene side did to its views.
struct Journal {
    std::vector<ScreenRect> frames;
    int made = 0;
    int destroyed = 0;
};

// Works through a reference to the test's journal, so its counts outlast the view: a destroyed
// view can still be seen there. The journal must outlive the view, which holds because the journal
// is a fixture member and the hosts are locals of the test bodies.
class JournalView final : public engine::WebView {
  public:
    explicit JournalView(Journal& journal) : journal_(journal) { ++journal_.made; }
    ~JournalView() override { ++journal_.destroyed; }
    void SetCallbacks(engine::WebViewCallbacks) override {}
    void SetMessageSchemes(std::vector<std::string>) override {}
    void SetUserAgentMarker(const std::string&) override {}
    // Stores the frame twice: the copy answers Frame(), the journal's list shows how many times it
    // was set.
    void SetFrame(const ScreenRect& frame) override {
        frame_ = frame;
        journal_.frames.push_back(frame);
    }
    ScreenRect Frame() const override { return frame_; }
    void SetSpinner(bool) override {}
    void SetBackKeyIgnored(bool) override {}
    void Load(const std::string&) override {}
    void SetVisible(bool) override {}
    bool Visible() const override { return false; }
    void RunScript(const std::string&, std::function<void(bool, const std::string&)>) override {}
    void GoBack() override {}
    void Reload() override {}
    void ClearCache() override {}
    bool Loading() const override { return false; }
    std::string Url() const override { return {}; }
    std::string UserAgent() const override { return {}; }

  private:
    Journal& journal_;
    ScreenRect frame_;
};

class JournalFactory final : public engine::WebViewFactory {
  public:
    explicit JournalFactory(Journal& journal) : journal_(journal) {}
    std::unique_ptr<engine::WebView> Create() override {
        return std::make_unique<JournalView>(journal_);
    }
    std::string Kind() const override { return "journal"; }

  private:
    Journal& journal_;
};

class WebViewObjectTest : public testing::Test {
  protected:
    // The factory must be active before a WebViewObject calls Create, which takes its view from
    // there. It holds a reference to `journal`, so TearDown removes it while the journal still
    // exists.
    void SetUp() override {
        engine::WebViewFactory::SetActive(std::make_unique<JournalFactory>(journal));
    }
    void TearDown() override { engine::WebViewFactory::SetActive(nullptr); }

    Journal journal;
};

// A 640 x 960 reference layer on a 540 x 960 screen: the layer scales by
// 540 / 640, centred on the screen; reference y grows upwards.
ScreenRect Expected(float centreX, float centreY, float width, float height) {
    const float s = 540.0f / 640.0f;
    // With centre (0, -40) and size 640 x 700 the edges are 0, 540, 218.4 and 809.1. The y terms
    // are subtracted because screen y grows downwards.
    const float left = 270.0f + (centreX - width / 2) * s;
    const float right = 270.0f + (centreX + width / 2) * s;
    const float top = 480.0f - (centreY + height / 2) * s;
    const float bottom = 480.0f - (centreY - height / 2) * s;
    ScreenRect r;
    // Near edges round down and far edges up, and the size is taken between the rounded edges. The
    // 101 x 33 rectangle at (13.3, 7.7) is 27.8 high, from 459.6 to 487.4, and becomes 29 rows,
    // 459 to 488.
    r.x = static_cast<int>(std::floor(left));
    r.y = static_cast<int>(std::floor(top));
    r.width = static_cast<int>(std::ceil(right)) - r.x;
    r.height = static_cast<int>(std::ceil(bottom)) - r.y;
    return r;
}

TEST_F(WebViewObjectTest, TheFrameFollowsTheRectangleAsItsPanelSlides) {
    engine::HeadlessHost host(Quiet());
    engine::Object* layer = engine::Object::Create("Overlay");
    layer->AddComponent<engine::Canvas>();
    engine::Object* content = engine::Object::Create("Content", layer);
    engine::Object* area = engine::Object::Create("WebArea", content);
    area->SetLocalPosition({0, -40, 0});
    auto* rect = area->AddComponent<engine::LayoutRect>();
    rect->size = {640, 700};
    auto* web = content->AddComponent<engine::WebViewObject>();
    host.Step();

    ASSERT_TRUE(web->Create());
    ASSERT_NE(web->View(), nullptr);
    // One screen below, half-way and in place, as the panel slides up.
    for (const float y : {-960.0f, -480.0f, 0.0f}) {
        SCOPED_TRACE(y);
        content->SetLocalPosition({0, y, 0});
        // Called anew after each move; nothing else sets the frame, as the count of 3 below
        // confirms. The move is seen without a step in between, and the area's own -40 adds to the
        // panel's y.
        web->BindFrame(*rect);
        EXPECT_EQ(web->View()->Frame(), Expected(0, y - 40, 640, 700));
    }
    EXPECT_EQ(journal.frames.size(), 3u);
    // An odd size and place rounds outward, never shrinking the rectangle.
    area->SetLocalPosition({13.3f, 7.7f, 0});
    rect->size = {101, 33};
    // The panel rests at y = 0 after the loop, so the area's own position is its centre in the
    // layer.
    EXPECT_EQ(rect->ScreenFrame(), Expected(13.3f, 7.7f, 101, 33));
}

TEST_F(WebViewObjectTest, TheViewGoesWithItsObjectAndARecreationReplacesIt) {
    engine::HeadlessHost host(Quiet());
    engine::Object* panel = engine::Object::Create("Panel");
    auto* web = panel->AddComponent<engine::WebViewObject>();
    ASSERT_TRUE(web->Create());
    ASSERT_TRUE(web->Create());  // a new one for every opening
    EXPECT_EQ(journal.made, 2);
    EXPECT_EQ(journal.destroyed, 1);
    // Destroying takes effect by the end of the next step, and the view goes with its owner.
    engine::Destroy(panel);
    host.Step();
    EXPECT_EQ(journal.destroyed, 2);
}

TEST_F(WebViewObjectTest, WithoutAnEngineCreateFailsWithALine) {
    engine::WebViewFactory::SetActive(nullptr);
    // The headless host brings no engine without a display.
    const char* display = std::getenv("DISPLAY");
    const bool hadDisplay = display != nullptr;
    // Copied because unsetenv may invalidate the string getenv returned.
    const std::string saved = hadDisplay ? display : "";
    // Must happen before the host is built, since a host with a display may bring its own engine.
    unsetenv("DISPLAY");
    engine::HeadlessHost host(Quiet());
    ASSERT_EQ(engine::WebViewFactory::Active(), nullptr);
    engine::Object* panel = engine::Object::Create("Panel");
    auto* web = panel->AddComponent<engine::WebViewObject>();
    auto* rect = panel->AddComponent<engine::LayoutRect>();
    // Opened before Create so that its line is caught.
    engine::LogCapture log;
    EXPECT_FALSE(web->Create());
    EXPECT_EQ(web->View(), nullptr);
    EXPECT_TRUE(log.Contains("can't create a web view"));
    web->BindFrame(*rect);  // nothing to move, nothing breaks
    if (hadDisplay) {
        setenv("DISPLAY", saved.c_str(), 1);
    }
}

}  // namespace
