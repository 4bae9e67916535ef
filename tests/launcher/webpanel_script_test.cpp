// The real program's input script opens the web page panel ("page ..."), so
// that a run on the desktop can show a page and close it again.
#include <gtest/gtest.h>

#include "app/input_script.h"
#include "webpanel_scene.h"

namespace webpanel_test {
namespace {

using tarnhill_app::InputScript;

class WebPanelScript : public WebPanelScene {
  protected:
    InputScript::State Run(InputScript& script, int maxFrames = 1200) {
        for (int i = 0; i < maxFrames && script.Tick(*host_) == InputScript::State::Running; ++i) {
            host_->Step();
        }
        return script.Current();
    }
};

TEST_F(WebPanelScript, OpensAPageAndClosesItWithTheButton) {
    ASSERT_NO_FATAL_FAILURE(Build());
    std::string error;
    auto script =
        InputScript::Parse("page other News news; wait 0.5; press WebCloseBtn; wait 0.5", &error);
    ASSERT_TRUE(script) << error;
    ASSERT_EQ(Run(*script), InputScript::State::Done) << script->Error();
    ASSERT_EQ(views_->Created(), 1);
    EXPECT_EQ(views_->Destroyed(), 1);
    EXPECT_EQ(panel_->TitleText->text, "News");
    EXPECT_EQ(panel_->Showing(), MLWebViewMng::State::Closed);
}

TEST_F(WebPanelScript, PageWaitsForAPanelAndSaysWhyItGaveUp) {
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_TRUE(MLWebViewMng::Open("help"));
    std::string error;
    // The panel stays open: the second page cannot come.
    auto script = InputScript::Parse("page privacy", &error);
    ASSERT_TRUE(script) << error;
    host_->Step(30);
    EXPECT_EQ(Run(*script), InputScript::State::Failed);
    EXPECT_NE(script->Error().find("stayed open"), std::string::npos) << script->Error();
}

TEST(WebPanelScriptParse, RejectsPagesItCannotOpen) {
    for (const char* text : {"page", "page faq", "page other News", "page help now"}) {
        std::string error;
        EXPECT_FALSE(InputScript::Parse(text, &error)) << text;
        EXPECT_NE(error.find("page"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace webpanel_test
