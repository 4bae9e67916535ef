// The help panel: three pages, the page buttons each page shows, the half
// second fade of a page turn that keeps every panel button still, and the
// page kept for the next opening.
#include <gtest/gtest.h>

#include "frontend/ModalMenu.h"
#include "frontend/panel_scene.h"

namespace {

using panel_test::PanelScene;

class HelpPanel : public PanelScene {
  protected:
    float Alpha(int page) {
        engine::Object* object = Modal().HelpContents[static_cast<std::size_t>(page)].Get();
        return object->GetComponentInChildren<engine::Label>()->color.a;
    }
    bool Shown(const std::string& name) { return Find(name) != nullptr; }
};

TEST_F(HelpPanel, PagesTurnWithAFadeThatBlocksTheButtons) {
    Build("English");
    Open(2);
    EXPECT_EQ(ModalMng::HelpPageNo, 0);
    EXPECT_TRUE(Shown("NextBtn"));
    EXPECT_FALSE(Shown("PrevBtn"));
    EXPECT_FLOAT_EQ(Alpha(0), 1.0f);
    EXPECT_FLOAT_EQ(Alpha(1), 0.0f);
    EXPECT_EQ(Modal().HelpTitle->text, "How to play");

    Press("NextBtn");
    const std::uint64_t turned = host_->FrameCount();
    ASSERT_TRUE(CmnMng::processFlag);
    EXPECT_EQ(ModalMng::HelpPageNo, 1);
    EXPECT_TRUE(Shown("NextBtn"));
    EXPECT_TRUE(Shown("PrevBtn"));

    // Halfway through the fade, a press on either button does nothing.
    host_->Step(12);
    EXPECT_GT(Alpha(0), 0.2f);
    EXPECT_LT(Alpha(0), 0.8f);
    EXPECT_NEAR(Alpha(0) + Alpha(1), 1.0f, 0.05f);
    Press("NextBtn");
    Press("PrevBtn");
    EXPECT_EQ(ModalMng::HelpPageNo, 1);

    // The fade ends half a second (30 frames) after the release.
    ASSERT_TRUE(StepUntil([] { return !CmnMng::processFlag; }, 60));
    EXPECT_NEAR(static_cast<double>(host_->FrameCount() - turned), 30.0, 1.0);
    EXPECT_FLOAT_EQ(Alpha(0), 0.0f);
    EXPECT_FLOAT_EQ(Alpha(1), 1.0f);

    Press("NextBtn");
    ASSERT_TRUE(StepUntil([] { return !CmnMng::processFlag; }, 60));
    EXPECT_EQ(ModalMng::HelpPageNo, 2);
    EXPECT_FALSE(Shown("NextBtn"));
    EXPECT_TRUE(Shown("PrevBtn"));
    EXPECT_FLOAT_EQ(Alpha(2), 1.0f);
    EXPECT_FLOAT_EQ(Alpha(1), 0.0f);

    // Closed and opened again, the help is where it was left.
    Open(0);
    Open(2);
    EXPECT_EQ(ModalMng::HelpPageNo, 2);
    EXPECT_FLOAT_EQ(Alpha(2), 1.0f);
    EXPECT_FLOAT_EQ(Alpha(0), 0.0f);
    EXPECT_FALSE(Shown("NextBtn"));

    Press("PrevBtn");
    ASSERT_TRUE(StepUntil([] { return !CmnMng::processFlag; }, 60));
    EXPECT_EQ(ModalMng::HelpPageNo, 1);
}

TEST_F(HelpPanel, TextsFollowTheLanguageAtTheNextOpening) {
    Build("Japanese");
    Open(2);
    EXPECT_EQ(Modal().HelpTitle->text, "あそびかた");
    const std::string japanese = Modal().HelpText[0]->text;
    EXPECT_EQ(japanese, Modal().HelpText0Sp[0]);

    CmnMng::Lang = "English";
    Open(2);
    EXPECT_EQ(Modal().HelpTitle->text, "How to play");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(Modal().HelpText[i]->text, "");
    }
    EXPECT_EQ(Modal().HelpText[2]->text, Modal().HelpText2Sp[1]);
}

TEST_F(HelpPanel, HelpFirstLeavesTheTreasureEntryWorking) {
    Build();
    Open(2);
    Open(0);
    engine::Object* treasureTemplate = engine::Object::Create("TreasureModal", frame_);
    treasureTemplate->SetActive(false);
    Modal().TreasureBtn->GetComponent<ModalMenu>()->InstObj[0] = treasureTemplate;
    Press("TreasureBtn");
    EXPECT_TRUE(CmnMng::processFlag);
    EXPECT_FALSE(Modal().TreasureBtn->ActiveSelf());
}

}  // namespace
