// The treasure lottery on the headless host: boxes and the open-all button
// bought with stones until every item is unlocked, what the panel shows for a
// won item, and the guarantees around the price: the stones never go below
// zero and are never taken without the items, whatever the player presses
// while the panel moves and however the open-all run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/DataMng.h"
#include "frontend/CharaWardrobe.h"
#include "frontend/TreasureMng.h"
#include "frontend/UiMng.h"
#include "platform/engine/physics.h"
#include "platform/engine/sprite.h"
#include "platform/system/settings.h"
#include "treasure_support.h"

namespace treasure_test {
namespace {

constexpr int kBox = DataMng::Price[0];
constexpr int kAll = DataMng::Price[1];
constexpr int kFrames = 60;

class TreasureLottery : public TreasureFixture {
  protected:
    // Opens box `i` and checks what one purchase must do: exactly one item
    // more, stored, of those locked before; the price taken from the stones.
    TreasureMng::Prize OpenBox(TreasureMng* mng, std::size_t i, int& stones) {
        const Unlocks before = Unlocks::Stored();
        mng->OpenCtr(mng->Btns[i].Get());
        stones -= kBox;
        EXPECT_EQ(StoredStones(), stones);
        const auto won = NewlyUnlocked(before, Unlocks::Stored());
        EXPECT_EQ(won.size(), 1u);
        EXPECT_EQ(Unlocks::Stored().Open(), before.Open() + 1);
        EXPECT_EQ(Box(mng, i)->no, 1);
        return won.empty() ? TreasureMng::Prize{} : won[0];
    }

    // The open-all button: eight items more and the price, both stored at
    // the press; then the reveal, one box every 0.8 s.
    std::vector<TreasureMng::Prize> OpenAll(TreasureMng* mng, int& stones) {
        const Unlocks before = Unlocks::Stored();
        mng->OpenCtr(mng->AllBtn.Get());
        stones -= kAll;
        EXPECT_EQ(StoredStones(), stones);
        const auto won = NewlyUnlocked(before, Unlocks::Stored());
        EXPECT_EQ(won.size(), 8u);
        EXPECT_TRUE(CmnMng::processFlag);
        EXPECT_EQ(mng->State(), TreasureMng::Phase::OpeningAll);
        EXPECT_TRUE(
            StepUntil([mng] { return mng->State() == TreasureMng::Phase::Turning; }, kFrames * 8));
        EXPECT_FALSE(CmnMng::processFlag);
        for (std::size_t i = 0; i < mng->Btns.size(); ++i) {
            EXPECT_EQ(Box(mng, i)->no, 1) << "box " << i;
        }
        return won;
    }

    // The centre shows `prize`: kind label, zero-padded number, the picture.
    void ExpectCentreShows(TreasureMng* mng, const TreasureMng::Prize& prize) {
        ASSERT_TRUE(mng->GetObj->ActiveSelf());
        const auto* label = mng->GetTypeObj->GetComponent<engine::Sprite>();
        EXPECT_EQ(label->image, mng->GetTypeSp[static_cast<std::size_t>(prize.kind)]);
        const std::string digits = std::to_string(1000 + prize.item).substr(1);
        for (std::size_t d = 0; d < 3; ++d) {
            // Slot 0 is the ones digit.
            const int shown = digits[2 - d] - '0';
            EXPECT_EQ(mng->GetTypeDig[d]->image.texture, "art/ui/num_" + std::to_string(shown));
        }
        engine::Sprite* center = mng->CenterObj.Get();
        if (prize.kind == TreasureMng::kBody) {
            EXPECT_TRUE(center->Enabled());
            EXPECT_EQ(center->image.texture, CharaWardrobe::BodyTexture(prize.item));
        } else if (prize.kind == TreasureMng::kEye) {
            EXPECT_TRUE(center->Enabled());
            EXPECT_EQ(center->image.texture, CharaWardrobe::EyeTexture(prize.item));
        } else {
            EXPECT_FALSE(center->Enabled());
            const std::string part = "PartsX" + std::to_string(prize.item);
            int shown = 0;
            for (std::size_t c = 0; c < mng->GetObj->ChildCount(); ++c) {
                Object* child = mng->GetObj->Child(c);
                shown += child->Name() == part && !child->DestroyPending() ? 1 : 0;
            }
            EXPECT_EQ(shown, 1) << part;
        }
    }
};

TEST_F(TreasureLottery, BoxesAndOpenAllUntilEveryItemIsUnlocked) {
    const int start = 3 * kAll + 15 * kBox + 40;
    int stones = start;
    Build(stones, Unlocks::FirstRun());
    const int total = DataMng::BodyCnt + DataMng::EyeCnt + DataMng::PartsCnt;
    int visits = 0;
    while (Unlocks::Stored().Open() < total && visits < 10) {
        ++visits;
        TreasureMng* mng = OpenAndWait();
        // Three boxes, then open-all while eight items are still locked.
        for (std::size_t i = 0; i < 3 && Unlocks::Stored().Open() < total; ++i) {
            const auto prize = OpenBox(mng, i, stones);
            ExpectCentreShows(mng, prize);
        }
        const int locked = total - Unlocks::Stored().Open();
        EXPECT_EQ(Touchable(mng->AllBtn.Get()), locked >= 8 && stones >= kAll);
        if (locked >= 8) {
            OpenAll(mng, stones);
        } else {
            for (std::size_t i = 3; i < mng->Btns.size() && Unlocks::Stored().Open() < total; ++i) {
                OpenBox(mng, i, stones);
            }
            // Every item is unlocked: the boxes still closed are covered for good.
            for (std::size_t i = 0; i < mng->Btns.size(); ++i) {
                if (Box(mng, i)->no == 0) {
                    EXPECT_TRUE(Covered(mng, i)) << "box " << i;
                    EXPECT_FALSE(Touchable(mng->Btns[i].Get())) << "box " << i;
                    mng->OpenCtr(mng->Btns[i].Get());
                }
            }
        }
        CloseAndWait(mng);
    }
    EXPECT_EQ(Unlocks::Stored().Open(), total);
    // 39 locked at the start: three visits of 3 + 8, then 6 single boxes.
    EXPECT_EQ(visits, 4);
    EXPECT_EQ(stones, start - 3 * kAll - 15 * kBox);
    EXPECT_EQ(StoredStones(), stones);
    EXPECT_GE(StoredStones(), 0);
    // The stone counter in the top bar shows the stored count (ones digit first).
    const std::string shown = std::to_string(stones);
    for (std::size_t d = 0; d < shown.size(); ++d) {
        EXPECT_EQ(DataMng::stoneDigs[d]->image.texture,
                  "art/ui/num_" + std::string(1, shown[shown.size() - 1 - d]));
    }
    // A visit with nothing left to win: the panel turns, every box is covered.
    TreasureMng* mng = OpenAndWait();
    for (std::size_t i = 0; i < mng->Btns.size(); ++i) {
        EXPECT_TRUE(Covered(mng, i));
    }
    EXPECT_FALSE(Touchable(mng->AllBtn.Get()));
    mng->OpenCtr(mng->AllBtn.Get());
    mng->OpenCtr(mng->Btns[0].Get());
    EXPECT_EQ(StoredStones(), stones);
}

TEST_F(TreasureLottery, With299StonesOpenAllIsFadedAndDeadButBoxesSell) {
    Build(299, Unlocks::FirstRun());
    TreasureMng* mng = OpenAndWait();
    Object* all = mng->AllBtn.Get();
    EXPECT_FALSE(Touchable(all));
    EXPECT_FLOAT_EQ(all->GetComponent<engine::Sprite>()->color.a, TreasureMng::kDisabledAlpha);
    mng->OpenCtr(all);
    EXPECT_EQ(StoredStones(), 299);
    EXPECT_EQ(Unlocks::Stored().Open(), 3);
    EXPECT_EQ(mng->State(), TreasureMng::Phase::Turning);

    // 299 = 5 boxes and 49 left over: after the fifth, the rest are covered.
    int stones = 299;
    for (std::size_t i = 0; i < 5; ++i) {
        OpenBox(mng, i, stones);
    }
    EXPECT_EQ(StoredStones(), 49);
    for (std::size_t i = 5; i < 8; ++i) {
        EXPECT_TRUE(Covered(mng, i));
        EXPECT_FALSE(Touchable(mng->Btns[i].Get()));
        mng->OpenCtr(mng->Btns[i].Get());
    }
    EXPECT_EQ(StoredStones(), 49);
    EXPECT_EQ(Unlocks::Stored().Open(), 8);
}

TEST_F(TreasureLottery, WithTwoItemsLeftTwoBoxesFinishTheCollection) {
    Unlocks u;
    u.body.assign(u.body.size(), true);
    u.eye.assign(u.eye.size(), true);
    u.parts.assign(u.parts.size(), true);
    u.eye[13] = false;
    u.parts[4] = false;
    Build(1000, u);
    TreasureMng* mng = OpenAndWait();
    EXPECT_FALSE(Touchable(mng->AllBtn.Get()));
    mng->OpenCtr(mng->AllBtn.Get());
    EXPECT_EQ(StoredStones(), 1000);

    int stones = 1000;
    std::vector<TreasureMng::Prize> won = {OpenBox(mng, 2, stones)};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(Covered(mng, i), false) << "one item is still locked";
    }
    won.push_back(OpenBox(mng, 6, stones));
    EXPECT_EQ(Unlocks::Stored().Open(), 42);
    EXPECT_EQ(StoredStones(), 900);
    std::sort(won.begin(), won.end(), [](const auto& a, const auto& b) { return a.kind < b.kind; });
    EXPECT_EQ(won[0], (TreasureMng::Prize{TreasureMng::kEye, 13}));
    EXPECT_EQ(won[1], (TreasureMng::Prize{TreasureMng::kParts, 4}));
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == 2 || i == 6) {
            EXPECT_FALSE(Covered(mng, i));
            continue;
        }
        EXPECT_TRUE(Covered(mng, i)) << "box " << i;
        EXPECT_FALSE(Touchable(mng->Btns[i].Get())) << "box " << i;
    }
}

TEST_F(TreasureLottery, ThreeBoxesThenOpenAllRevealsEightMoreEverySecondBox) {
    Build(1000, Unlocks::FirstRun());
    TreasureMng* mng = OpenAndWait();
    int stones = 1000;
    for (std::size_t i = 0; i < 3; ++i) {
        OpenBox(mng, i, stones);
    }
    EXPECT_EQ(stones, 850);

    const Unlocks before = Unlocks::Stored();
    mng->OpenCtr(mng->AllBtn.Get());
    // Paid and won at the press: nothing is left to the reveal but showing.
    EXPECT_EQ(StoredStones(), 550);
    EXPECT_EQ(NewlyUnlocked(before, Unlocks::Stored()).size(), 8u);
    EXPECT_EQ(mng->PrizesToReveal(), 7u);  // box 0 shows at once
    // Box i shows its item 0.8 s after box i - 1; the boxes opened before are
    // opened again.
    for (std::size_t i = 1; i < 8; ++i) {
        host_->Step(47);
        if (i >= 3) {
            EXPECT_TRUE(Box(mng, i)->InstObj[1]->ActiveSelf()) << "box " << i << " too early";
        }
        host_->Step(1);
        EXPECT_EQ(mng->PrizesToReveal(), 7u - i);
        EXPECT_EQ(Box(mng, i)->no, 1);
        EXPECT_FALSE(Box(mng, i)->InstObj[1]->ActiveSelf()) << "box " << i;
    }
    EXPECT_TRUE(CmnMng::processFlag);
    host_->Step(48);
    EXPECT_EQ(mng->State(), TreasureMng::Phase::Turning);
    EXPECT_FALSE(CmnMng::processFlag);
    EXPECT_EQ(Unlocks::Stored().Open(), 3 + 3 + 8);
    EXPECT_EQ(StoredStones(), 550);
}

TEST_F(TreasureLottery, OnlyPartsLeftGivesAPartEveryTime) {
    Unlocks u;
    u.body.assign(u.body.size(), true);
    u.eye.assign(u.eye.size(), true);
    u.parts[0] = true;
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Build(2000, u);
        engine::Random::Seed(seed);
        TreasureMng* mng = OpenAndWait();
        int stones = 2000;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto prize = OpenBox(mng, i, stones);
            EXPECT_EQ(prize.kind, TreasureMng::kParts);
            ExpectCentreShows(mng, prize);
        }
        for (const auto& prize : OpenAll(mng, stones)) {
            EXPECT_EQ(prize.kind, TreasureMng::kParts);
        }
        EXPECT_EQ(Unlocks::Stored().Open(), 26 + 1 + 12);
        host_.reset();
    }
}

TEST_F(TreasureLottery, AWonEyeNumberSevenReads007) {
    Build(50, Unlocks::AllBut(TreasureMng::kEye, 7));
    TreasureMng* mng = OpenAndWait();
    int stones = 50;
    const auto prize = OpenBox(mng, 4, stones);
    EXPECT_EQ(prize, (TreasureMng::Prize{TreasureMng::kEye, 7}));
    ExpectCentreShows(mng, prize);
    EXPECT_EQ(StoredStones(), 0);
    // The eyes, twice their size, centred on the centre's anchor: the eye
    // picture is anchored at its right edge, 0.6 units wide.
    Object* center = mng->CenterObj->Owner();
    EXPECT_FLOAT_EQ(center->LocalScale().x, 2.0f);
    EXPECT_NEAR(center->Position().x - 0.6f, mng->GetObj->Position().x, 1e-4f);
}

TEST_F(TreasureLottery, PressesWhileThePanelMovesChangeNothing) {
    Build(1000, Unlocks::FirstRun());
    TreasureMng* mng = Open();
    // The entrance: the boxes and the open-all do nothing.
    for (int frame = 0; frame < 40 && mng->State() != TreasureMng::Phase::Turning; ++frame) {
        mng->OpenCtr(mng->Btns[0].Get());
        mng->OpenCtr(mng->AllBtn.Get());
        mng->CloseCtr();
        host_->Step();
    }
    EXPECT_EQ(StoredStones(), 1000);
    EXPECT_EQ(Unlocks::Stored().Open(), 3);
    ASSERT_TRUE(StepUntil([mng] { return mng->State() == TreasureMng::Phase::Turning; }, kFrames));
    EXPECT_FALSE(CmnMng::processFlag);
    EXPECT_TRUE(mng->BackBtn->ActiveSelf());

    // During the open-all run: nothing more is sold, the panel stays.
    mng->OpenCtr(mng->AllBtn.Get());
    EXPECT_EQ(StoredStones(), 700);
    for (int frame = 0; frame < 6 * kFrames; ++frame) {
        mng->OpenCtr(mng->AllBtn.Get());
        for (const auto& box : mng->Btns) {
            mng->OpenCtr(box.Get());
        }
        mng->CloseCtr();
        host_->Step();
    }
    EXPECT_EQ(StoredStones(), 700);
    EXPECT_EQ(Unlocks::Stored().Open(), 11);
    ASSERT_TRUE(StepUntil([mng] { return mng->State() == TreasureMng::Phase::Turning; }, kFrames));

    // A box opened once cannot be bought again in this visit.
    mng->OpenCtr(mng->Btns[5].Get());
    EXPECT_EQ(StoredStones(), 700);

    // The closing: nothing is sold while the panel shrinks away.
    mng->CloseCtr();
    mng->OpenCtr(mng->AllBtn.Get());
    EXPECT_EQ(StoredStones(), 700);
    EXPECT_TRUE(StepUntil([this] { return !panel_; }, kFrames));
    EXPECT_TRUE(treasureBtn_->ActiveSelf());
    EXPECT_EQ(StoredStones(), 700);
}

TEST_F(TreasureLottery, StonesAreReadAgainAtTheReleaseNotTakenOnTrust) {
    Build(400, Unlocks::FirstRun());
    TreasureMng* mng = OpenAndWait();
    ASSERT_TRUE(Touchable(mng->AllBtn.Get()));
    ASSERT_TRUE(Touchable(mng->Btns[0].Get()));
    // Stones spent elsewhere after the panel set its buttons up (the panel
    // only ever disables them): the press is refused and nothing goes below 0.
    engine::Settings::SetInt(std::string(Key::recStoneCnt), 40);
    mng->OpenCtr(mng->AllBtn.Get());
    mng->OpenCtr(mng->Btns[0].Get());
    EXPECT_EQ(StoredStones(), 40);
    EXPECT_EQ(Unlocks::Stored().Open(), 3);
    // The refusal brings the buttons into line with the stones.
    EXPECT_FALSE(Touchable(mng->AllBtn.Get()));
    EXPECT_TRUE(Covered(mng, 0));
}

TEST_F(TreasureLottery, DestroyingThePanelMidOpenAllLosesNoStones) {
    Build(777, Unlocks::FirstRun());
    TreasureMng* mng = OpenAndWait();
    mng->OpenCtr(mng->AllBtn.Get());
    host_->Step(kFrames);  // two of the eight shown
    ASSERT_EQ(mng->PrizesToReveal(), 6u);
    engine::Destroy(panel_.Get());
    host_->Step();
    EXPECT_FALSE(panel_);
    EXPECT_FALSE(CmnMng::processFlag) << "a panel gone mid-run must not keep the title busy";
    EXPECT_EQ(StoredStones(), 777 - kAll);
    EXPECT_EQ(Unlocks::Stored().Open(), 3 + 8);
}

TEST_F(TreasureLottery, AHiddenPanelFinishesItsRevealWhenShownAgain) {
    Build(900, Unlocks::FirstRun());
    TreasureMng* mng = OpenAndWait();
    mng->OpenCtr(mng->AllBtn.Get());
    host_->Step(kFrames);
    ASSERT_EQ(mng->PrizesToReveal(), 6u);
    // The title root goes out of sight: the title must not stay blocked.
    frame_->Parent()->SetActive(false);
    EXPECT_FALSE(CmnMng::processFlag);
    host_->Step(10 * kFrames);
    frame_->Parent()->SetActive(true);
    EXPECT_TRUE(CmnMng::processFlag);
    EXPECT_TRUE(
        StepUntil([mng] { return mng->State() == TreasureMng::Phase::Turning; }, kFrames * 6));
    EXPECT_FALSE(CmnMng::processFlag);
    for (std::size_t i = 0; i < mng->Btns.size(); ++i) {
        EXPECT_FALSE(Box(mng, i)->InstObj[1]->ActiveSelf()) << "box " << i;
    }
    EXPECT_EQ(StoredStones(), 600);
    EXPECT_EQ(Unlocks::Stored().Open(), 11);
}

TEST_F(TreasureLottery, APanelHiddenWhileItMovesCarriesOnWhenShownAgain) {
    Build(900, Unlocks::FirstRun());
    // Hidden during the entrance, shown again after it should have ended.
    TreasureMng* mng = Open();
    host_->Step(20);
    frame_->Parent()->SetActive(false);
    EXPECT_FALSE(CmnMng::processFlag);
    host_->Step(2 * kFrames);
    frame_->Parent()->SetActive(true);
    ASSERT_TRUE(StepUntil([mng] { return mng->State() == TreasureMng::Phase::Turning; }, kFrames));
    EXPECT_FALSE(CmnMng::processFlag);
    EXPECT_TRUE(mng->BackBtn->ActiveSelf());
    // Hidden while closing: it still goes, and gives the treasure button back.
    mng->CloseCtr();
    host_->Step(10);
    frame_->Parent()->SetActive(false);
    host_->Step(kFrames);
    frame_->Parent()->SetActive(true);
    EXPECT_TRUE(StepUntil([this] { return !panel_; }, kFrames));
    EXPECT_TRUE(treasureBtn_->ActiveSelf());
}

TEST_F(TreasureLottery, QuittingTheGameMidOpenAllKeepsStonesAndItemsTogether) {
    Build(650, Unlocks::FirstRun());
    TreasureMng* mng = OpenAndWait();
    mng->OpenCtr(mng->AllBtn.Get());
    host_->Step(kFrames / 2);
    ASSERT_GT(mng->PrizesToReveal(), 0u);
    // The game goes away without a goodbye: what is on disk is what counts.
    host_->Quit();
    host_.reset();
    engine::Settings::Close();
    ASSERT_TRUE(engine::Settings::Open(dir_ / "settings.db"));
    EXPECT_EQ(StoredStones(), 650 - kAll);
    EXPECT_EQ(Unlocks::Stored().Open(), 3 + 8);
}

TEST_F(TreasureLottery, OnlyThePanelsOwnButtonsTakeTouchesWhileItIsOpen) {
    Build(1000, Unlocks::FirstRun());
    TreasureMng* mng = OpenAndWait();
    host_->Step(5 * kFrames);  // the ring has turned
    Object* box = mng->Btns[1].Get();
    const engine::Vec2 at = box->Position().XY();
    engine::TouchArea* hit = engine::Physics::OverlapPoint(at);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->Owner(), box);
    int stones = 1000;
    OpenBox(mng, 1, stones);
    // The opened box takes no touch; what lies there now is the panel, never
    // the dressing panel underneath.
    hit = engine::Physics::OverlapPoint(at);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->Owner()->Name(), "TreasureBlocker");
    hit = engine::Physics::OverlapPoint(treasureBtn_->Position().XY());
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->Owner()->Name(), "TreasureBlocker");
    hit = engine::Physics::OverlapPoint(mng->AllBtn->Position().XY());
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->Owner(), mng->AllBtn.Get());
}

}  // namespace
}  // namespace treasure_test
