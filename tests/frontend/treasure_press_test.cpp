// The treasure panel pressed as the player presses it: taps injected through
// the headless host at the boxes and the open-all button while the ring turns,
// released through the panels' button handler (ModalMenu).
//
// The button handler belongs to the panels; a build without it (its release
// never looks under the pointer, so CmnMng::collider2d stays empty) skips
// these tests instead of failing them.
#include <gtest/gtest.h>

#include "data/DataMng.h"
#include "frontend/TreasureMng.h"
#include "services/CmnMng.h"
#include "treasure_support.h"

namespace treasure_test {
namespace {

constexpr int kFrames = 60;

class TreasurePress : public TreasureFixture {
  protected:
    // A tap where `button` is now (the ring turns under the finger); false
    // when the build has no button handler to take it.
    bool Tap(Object* button) {
        CmnMng::collider2d.Reset();
        host_->TapAtWorld(button->Position().XY());
        return static_cast<bool>(CmnMng::collider2d);
    }
};

#define TAP_OR_SKIP(button)                                                                 \
    if (!Tap(button)) {                                                                     \
        GTEST_SKIP() << "the panels' button handler (ModalMenu) is not part of this build"; \
    }

TEST_F(TreasurePress, TappingABoxBuysItOnceAndTappingOpenAllBuysEight) {
    Build(1000, Unlocks::FirstRun());
    TreasureMng* mng = OpenAndWait();
    host_->Step(2 * kFrames);
    const Unlocks before = Unlocks::Stored();
    TAP_OR_SKIP(mng->Btns[2].Get());
    EXPECT_EQ(StoredStones(), 950);
    EXPECT_EQ(Unlocks::Stored().Open(), 4);
    // The won item's button in the dressing panel becomes selectable (a
    // locked one takes no touch).
    const auto won = NewlyUnlocked(before, Unlocks::Stored());
    ASSERT_EQ(won.size(), 1u);
    Object* itemBtn = (*modal_->CharaBtns[static_cast<std::size_t>(
        won[0].kind)])[static_cast<std::size_t>(won[0].item)]
                          .Get();
    EXPECT_TRUE(Touchable(itemBtn));
    Object* stillLocked = nullptr;
    const Unlocks now = Unlocks::Stored();
    for (int k = 0; k < 3 && stillLocked == nullptr; ++k) {
        const auto& list = now.List(k);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!list[i]) {
                stillLocked = (*modal_->CharaBtns[static_cast<std::size_t>(k)])[i].Get();
                break;
            }
        }
    }
    ASSERT_NE(stillLocked, nullptr);
    EXPECT_FALSE(Touchable(stillLocked));
    EXPECT_EQ(Box(mng, 2)->no, 1);
    EXPECT_FALSE(Box(mng, 2)->InstObj[1]->ActiveSelf());
    // The opened box takes no more touches.
    Tap(mng->Btns[2].Get());
    EXPECT_EQ(StoredStones(), 950);

    Tap(mng->AllBtn.Get());
    EXPECT_EQ(StoredStones(), 650);
    EXPECT_EQ(Unlocks::Stored().Open(), 12);
    // Taps during the reveal do nothing.
    for (int i = 0; i < 8; ++i) {
        Tap(mng->Btns[static_cast<std::size_t>(i)].Get());
        Tap(mng->AllBtn.Get());
        host_->Step(kFrames / 2);
    }
    EXPECT_EQ(StoredStones(), 650);
    EXPECT_EQ(Unlocks::Stored().Open(), 12);
    ASSERT_TRUE(
        StepUntil([mng] { return mng->State() == TreasureMng::Phase::Turning; }, 8 * kFrames));
    EXPECT_FALSE(CmnMng::processFlag);
}

TEST_F(TreasurePress, TapsBeforeThePanelHasComeInOrWithoutTheStonesDoNothing) {
    Build(299, Unlocks::FirstRun());
    TreasureMng* mng = Open();
    host_->Step(30);  // in the middle of the entrance
    TAP_OR_SKIP(mng->Btns[0].Get());
    EXPECT_EQ(StoredStones(), 299);
    ASSERT_TRUE(StepUntil([mng] { return mng->State() == TreasureMng::Phase::Turning; }, kFrames));
    // 299 stones: the open-all takes no touch; a box still sells.
    Tap(mng->AllBtn.Get());
    EXPECT_EQ(StoredStones(), 299);
    EXPECT_EQ(Unlocks::Stored().Open(), 3);
    Tap(mng->Btns[0].Get());
    EXPECT_EQ(StoredStones(), 249);
    EXPECT_EQ(Unlocks::Stored().Open(), 4);
}

}  // namespace
}  // namespace treasure_test
