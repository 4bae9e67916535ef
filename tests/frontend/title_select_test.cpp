// The title's main menu and stage select on the headless host: page turns,
// the record line, the lane marks, the stage unlock and the selection kept
// across visits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/DataMng.h"
#include "frontend/StartMenu.h"
#include "frontend/UiMng.h"
#include "platform/engine/label.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch_area.h"
#include "title_scene_support.h"

namespace {

using engine::Settings;
using title_test::TitleFixture;
using Screen = StartMng::Screen;

// Adds the stage select's steps to the shared title fixture. The waits inside them are fatal
// checks, and a fatal failure in a helper ends that helper only: the calling test carries on with
// its next line.
class TitleSelect : public TitleFixture {
  protected:
    // Must start from the main menu at rest, since it presses the menu's own button. The busy flag
    // is read straight after the click, while the transition is still running.
    void OpenSelect() {
        Click("StartBtn");
        EXPECT_TRUE(CmnMng::processFlag);
        ASSERT_TRUE(WaitFor(Screen::StageSelect));
    }
    // Works for stages on the page now shown only; a stage on another page needs its page turned
    // first.
    void Choose(int stage) {
        Click("SlctBtn" + std::to_string(stage));
        ASSERT_TRUE(WaitFor(Screen::StageSelect));
    }
    // An empty handle counts as not shown, and so does an object that is active itself but has a
    // hidden parent.
    bool Shown(const engine::Handle<engine::Object>& object) {
        return object && object->ActiveInHierarchy();
    }
    // Builds the text in which the open stages are stored: {true, true, false} gives
    // "True,True,False", with no comma at either end. An empty list gives an empty text.
    std::string StageOpenList(const std::vector<bool>& open) {
        std::string text;
        for (bool entry : open)
            text += std::string(text.empty() ? "" : ",") + (entry ? "True" : "False");
        return text;
    }
};

TEST_F(TitleSelect, PagesTurnAndEachPageRemembersItsStage) {
    Build();
    OpenSelect();
    EXPECT_FALSE(CmnMng::processFlag);
    EXPECT_FALSE(Shown(Start().StartMenu));
    EXPECT_TRUE(Shown(Start().SelectBackBtn));
    EXPECT_EQ(StartMng::SelectNo, 0);
    EXPECT_EQ(Start().SelectPageNow(), 0);
    // The highest page index, not the number of pages. The division drops the remainder, so 11 to
    // 15 stages all give 1.
    EXPECT_EQ(Start().SelectPageMax(), DataMng::StageCnt / 8);
    // Page 0 offers the next page only.
    EXPECT_TRUE(Shown(Start().SelectNextBtns[0]));
    EXPECT_FALSE(Shown(Start().SelectPrevBtns[0]));
    // With English titles both labels carry the same text.
    EXPECT_EQ(Start().SelectTitleTxt[1]->text, DataMng::TitleEn[0]);
    EXPECT_EQ(Start().SelectTitleTxt[0]->text, DataMng::TitleEn[0]);

    // A choice other than the page's first stage, so that the return to page 0 further down can
    // tell a remembered stage from a default one.
    Choose(1);
    EXPECT_EQ(StartMng::SelectNo, 1);
    EXPECT_EQ(Start().SelectNowBtn(), Start().SelectMenuBtn[1].Get());
    // The highlighted button takes no touches; the one left takes them again.
    EXPECT_FALSE(Start().SelectMenuBtn[1]->GetComponent<engine::CircleArea>()->Enabled());
    EXPECT_TRUE(Start().SelectMenuBtn[0]->GetComponent<engine::CircleArea>()->Enabled());

    Click("NextBtn");
    ASSERT_TRUE(WaitFor(Screen::StageSelect));
    EXPECT_EQ(Start().SelectPageNow(), 1);
    // A page not visited before starts on its first stage: page 1 times 8 is stage 8.
    EXPECT_EQ(StartMng::SelectNo, 8);
    // The last page offers the previous page only.
    EXPECT_TRUE(Shown(Start().SelectPrevBtns[1]));
    EXPECT_FALSE(Shown(Start().SelectNextBtns[1]));
    EXPECT_FALSE(Shown(Start().SelectNextBtns[0]));
    EXPECT_EQ(Start().SelectTitleTxt[1]->text, DataMng::TitleEn[8]);
    // Now both pages hold a choice of their own, 1 and 10. Turning back and forth must bring up
    // these two and not the first stages 0 and 8.
    Choose(10);

    Click("PrevBtn");
    ASSERT_TRUE(WaitFor(Screen::StageSelect));
    EXPECT_EQ(Start().SelectPageNow(), 0);
    EXPECT_EQ(StartMng::SelectNo, 1);
    EXPECT_EQ(Start().SelectNowBtn(), Start().SelectMenuBtn[1].Get());
    Click("NextBtn");
    ASSERT_TRUE(WaitFor(Screen::StageSelect));
    EXPECT_EQ(StartMng::SelectNo, 10);

    Click("BackBtn");
    ASSERT_TRUE(WaitFor(Screen::MainMenu));
    EXPECT_TRUE(Shown(Start().StartMenu));
    EXPECT_FALSE(Shown(Start().SelectBackBtn));
    EXPECT_FALSE(Shown(Start().SelectPrevBtns[1]));
    // The menu must be back at full size once the transition is over, not merely active.
    EXPECT_EQ(Start().StartMenu->LocalScale().x, 1.0f);
}

TEST_F(TitleSelect, RecordLineAndLaneMarksFollowTheStoredRecords) {
    // One set of stored records for stage 1 and what the screen must make of it. The three words
    // in lanes stand for the three lanes in order, and cleared[i] is the expected mark of lane i.
    struct Case {
        int step;
        int turn;
        const char* lanes;
        const char* line;
        bool cleared[3];
    };
    const Case cases[] = {
        // A fresh install's records.
        {0, 0, "not,not,not", "Step：00000\nTurn：00000", {false, false, false}},
        // A record above five digits is written whole.
        {123456, 7, "clear,not,clear", "Step：123456\nTurn：00007", {true, false, true}},
        {99999, 100000, "not,clear,clear", "Step：99999\nTurn：100000", {false, true, true}},
    };
    Build();
    // The title is built once and the records change between visits, so each pass also proves that
    // the select screen reads them anew.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Settings::SetInt("recStageStep1", c.step);
        Settings::SetInt("recStageTurn1", c.turn);
        Settings::SetString("recStageLv1", c.lanes);
        OpenSelect();
        Choose(1);
        // Numbers are filled up with zeros to five digits, so 7 becomes 00007, while 100000 keeps
        // its six.
        EXPECT_EQ(Start().SelectStateTxt->text, c.line);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(Start().SelectBall[i]->Enabled(), c.cleared[i]) << i;
            // Colour 1 belongs to a cleared lane and colour 0 to one that is not.
            EXPECT_EQ(Start().SelectBallText[i]->color, UiMng::ballColors[c.cleared[i] ? 1 : 0]);
        }
        EXPECT_TRUE(Shown(Start().SelectPlayBtn));
        EXPECT_FALSE(Shown(Start().SelectUnlockBtn));
        // A locked stage next to it shows no lane cleared.
        Choose(3);
        // Stage 1 has just been on display. In the second case it lit lanes 0 and 2, so marks left
        // over from it would be caught here.
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_FALSE(Start().SelectBall[i]->Enabled()) << i;
            EXPECT_EQ(Start().SelectBallText[i]->color, UiMng::ballColors[0]);
        }
        // The next pass begins with the main menu's start button, so the select screen has to be
        // closed first.
        Click("BackBtn");
        ASSERT_TRUE(WaitFor(Screen::MainMenu));
    }
}

TEST_F(TitleSelect, FreshInstallOpensOnStageZeroWithZeroRecords) {
    Build();
    OpenSelect();
    EXPECT_EQ(Start().SelectStateTxt->text, "Step：00000\nTurn：00000");
    for (const auto& ball : Start().SelectBall) EXPECT_FALSE(ball->Enabled());
    // Stages 0 and 1 are open, the rest locked behind covers with the grey sign.
    for (int stage = 0; stage < 8; ++stage) {
        // Each stage button carries its own StartMenu, whose InstObj holds the lock cover at 0 and
        // two signs at 1 and 2. The grey one is 1; the other replaces it when the stones suffice.
        StartMenu* button =
            Start().SelectMenuBtn[static_cast<std::size_t>(stage)]->GetComponent<StartMenu>();
        const bool locked = stage >= 2;
        EXPECT_EQ(button->InstObj[0]->ActiveSelf(), locked) << stage;
        if (locked) {
            EXPECT_TRUE(button->InstObj[1]->ActiveSelf());
            EXPECT_FALSE(button->InstObj[2]->ActiveSelf());
        }
    }
}

TEST_F(TitleSelect, UnlockTakesExactlyTheStagePriceAndOnlyWhenTheStonesSuffice) {
    // The stone counts below are chosen around this price. If it changes, the test stops here
    // instead of failing in confusing ways later.
    ASSERT_EQ(DataMng::Price[2], 100);
    struct Case {
        int stones;
        bool unlocks;
    };
    // One stone short, the exact price, and more than enough, which leaves 150.
    for (const Case c : {Case{99, false}, Case{100, true}, Case{250, true}}) {
        SCOPED_TRACE(c.stones);
        // The framework sets up and tears down once for the whole test, so it is done by hand for
        // each case. Without it the stage unlocked with 100 stones would already be open in the
        // case of 250.
        TearDown();
        SetUp();
        Settings::SetInt("recStoneCnt", c.stones);
        Build();
        // Read after Build, so that anything the build itself stores is not mistaken for an effect
        // of the unlock button.
        const std::string before = Settings::GetString("setStageOpen");
        OpenSelect();
        Choose(2);
        ASSERT_TRUE(Shown(Start().SelectUnlockBtn));
        EXPECT_FALSE(Shown(Start().SelectPlayBtn));
        // Exactly one of the two objects is active: 0 when the stones fall short, 1 when they
        // suffice.
        EXPECT_EQ(Start().SelectLockObj[0]->ActiveSelf(), !c.unlocks);
        EXPECT_EQ(Start().SelectLockObj[1]->ActiveSelf(), c.unlocks);
        StartMenu* stage2 = Start().SelectMenuBtn[2]->GetComponent<StartMenu>();
        EXPECT_EQ(stage2->InstObj[2]->ActiveSelf(), c.unlocks);

        Click("UnlockBtn");
        host_->Step(2);
        if (!c.unlocks) {
            // A refused unlock must leave the stones, the stored list and the button as they were.
            EXPECT_EQ(Settings::GetInt("recStoneCnt"), c.stones);
            EXPECT_EQ(Settings::GetString("setStageOpen"), before);
            EXPECT_TRUE(Shown(Start().SelectUnlockBtn));
            continue;
        }
        EXPECT_EQ(Settings::GetInt("recStoneCnt"), c.stones - 100);
        // The stored list is compared whole, so opening a neighbour of stage 2 or dropping an
        // entry fails too.
        std::vector<bool> open(DataMng::StageCnt, false);
        open[0] = open[1] = open[2] = true;
        EXPECT_EQ(Settings::GetString("setStageOpen"), StageOpenList(open));
        // The table in memory must agree with the stored text.
        EXPECT_TRUE(DataMng::stageOpen[2]);
        EXPECT_TRUE(Shown(Start().SelectPlayBtn));
        EXPECT_FALSE(Shown(Start().SelectUnlockBtn));
        EXPECT_FALSE(stage2->InstObj[0]->ActiveSelf());
        // The stone counter shows the count left, ones digit first, with
        // nothing left of the number.
        const std::string left = std::to_string(c.stones - 100);
        // For 150 left, k = 0, 1, 2 expect 0, 5, 1 and the higher places are empty. For 0 left,
        // only the ones place shows a 0, and the two other digits of the earlier 100 must be gone.
        for (std::size_t k = 0; k < DataMng::stoneDigs.size(); ++k) {
            const engine::SpriteImage& shown = DataMng::stoneDigs[k]->image;
            if (k < left.size()) {
                const char digit = left[left.size() - 1 - k];
                EXPECT_EQ(shown, UiMng::cmnNums[static_cast<std::size_t>(digit - '0')]) << k;
            } else {
                EXPECT_TRUE(shown.Empty()) << k;
            }
        }
    }
}

TEST_F(TitleSelect, SelectionIsKeptWhenTheTitleIsHiddenAndShownAgain) {
    Build();
    OpenSelect();
    Click("NextBtn");
    ASSERT_TRUE(WaitFor(Screen::StageSelect));
    Choose(9);
    // Leaving for the play scene hides the root; coming back shows it.
    screen_->Hide();
    host_->Step(10);
    screen_->Show();
    ASSERT_TRUE(WaitFor(Screen::MainMenu));
    EXPECT_TRUE(Start().StartMenu->ActiveInHierarchy());
    EXPECT_FALSE(Start().SelectBackBtn->ActiveInHierarchy());
    // The stage and its page survive although the title comes back on the main menu, and they hold
    // before the select screen is opened again.
    EXPECT_EQ(StartMng::SelectNo, 9);
    EXPECT_EQ(Start().SelectPageNow(), 1);
    // Opening must go straight to page 1 with button 9 highlighted, without a page turn.
    OpenSelect();
    EXPECT_EQ(StartMng::SelectNo, 9);
    EXPECT_EQ(Start().SelectNowBtn(), Start().SelectMenuBtn[9].Get());
    EXPECT_EQ(Start().SelectTitleTxt[1]->text, DataMng::TitleEn[9]);
    EXPECT_TRUE(Shown(Start().SelectPrevBtns[1]));
}

TEST_F(TitleSelect, StageTitlesInJapanese) {
    Build("Japanese");
    OpenSelect();
    Choose(1);
    // The same label that takes its text from TitleEn in the English tests.
    EXPECT_EQ(Start().SelectTitleTxt[1]->text, DataMng::TitleJp[1]);
}

}  // namespace
