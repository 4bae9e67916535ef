// What the player sees of the staircase and the climber near the screen's
// edges: lane signs stay readable at the side edges, and the climber that flew
// off at a clear is wholly outside the screen when it is put back to full size.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/UiMng.h"
#include "platform/engine/draw_list.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/sprite.h"
#include "platform/system/settings.h"
#include "play/GmStepMng.h"
#include "play/autopilot.h"
#include "play_scene_support.h"

namespace {

using play_test::PlaySceneFixture;

// Half the width of the sign's picture (art/play/sign.svg, 96 px at 100 px a
// unit) and half the width of a step's top face (art/play/step.svg, 100 px).
constexpr float kSignHalfWidth = 0.48f;
constexpr float kStepHalfWidth = 0.5f;
// Half the height of the climber's body (art/chara/body_N.svg, 100 px); its
// eyes lie inside it and its parts above it.
constexpr float kBodyHalfHeight = 0.5f;

class EdgeLayout : public PlaySceneFixture {
  protected:
    // Every sign on show whose step's centre is on the screen: its plate must
    // lie wholly on the screen and its post on the step's top face. Returns
    // the first sign that breaks either, described, or an empty text.
    std::string MisplacedSign() {
        const float edge = UiMng::scrnWidth;
        for (int lane = 0; lane < 3; ++lane) {
            engine::Object* laneObj = Gm().stageChild[static_cast<size_t>(lane)].Get();
            if (laneObj == nullptr || !laneObj->ActiveInHierarchy()) {
                continue;
            }
            for (size_t i = 0; i < laneObj->ChildCount(); ++i) {
                engine::Object* step = laneObj->Child(i);
                const GmStepMng* mng = step->GetComponent<GmStepMng>();
                engine::Object* board = mng->Board.Get();
                if (board == nullptr || !board->ActiveInHierarchy()) {
                    continue;
                }
                const float stepX = step->Position().x;
                if (std::fabs(stepX) > edge - 0.2f) {
                    continue;
                }
                const float signX = board->Position().x;
                const bool onScreen =
                    signX - kSignHalfWidth >= -edge && signX + kSignHalfWidth <= edge;
                const bool onStep = std::fabs(signX - stepX) <= kStepHalfWidth;
                if (!onScreen || !onStep) {
                    std::ostringstream out;
                    out << "lane " << lane << " step " << mng->No << " at x " << stepX
                        << ": sign at x " << signX << " (screen edge " << edge << ")";
                    return out.str();
                }
            }
        }
        return {};
    }
};

TEST_F(EdgeLayout, SignsStayOnTheScreenAndOnTheirStepWhereverTheLaneForks) {
    // Stage 0's Normal lane starts three columns right of the climber, so its
    // sign is at the right edge before the run starts; a run on Normal then
    // passes every sign of Easy and Normal and the Hard fork's.
    Build(0, 1);
    EXPECT_EQ(MisplacedSign(), "");
    int checked = 0;
    while (!Gm().resultFlag && checked < 60 * 200) {
        host_->Step();
        ++checked;
        const std::string misplaced = MisplacedSign();
        if (!misplaced.empty()) {
            ADD_FAILURE() << "frame " << checked << ": " << misplaced;
            break;
        }
    }
    EXPECT_TRUE(GmMng::cleared);
}

TEST_F(EdgeLayout, TheClimberPutBackAfterAClearIsWhollyAboveTheScreen) {
    Build(0, 0);
    ASSERT_TRUE(StepUntil([this] { return scene_.ResultShown(); }, 60 * 200));
    ASSERT_TRUE(GmMng::cleared);
    // The climber is put back to full size and opacity 0.2 s after the board
    // shows, where the clear's flight left it: at the top edge.
    host_->Step(20);
    engine::Object* chara = Gm().Chara.Get();
    ASSERT_EQ(chara->LocalScale().y, 1.0f);
    EXPECT_NEAR(chara->Position().y, UiMng::scrnHeight, 1e-4);

    std::vector<engine::Sprite*> sprites;
    chara->GetComponentsInChildren(sprites, true);
    const engine::Sprite* body = nullptr;
    for (const engine::Sprite* sprite : sprites) {
        EXPECT_FLOAT_EQ(sprite->color.a, 1.0f);
        if (sprite->image.texture.rfind("art/chara/body_", 0) == 0) {
            body = sprite;
        }
    }
    ASSERT_NE(body, nullptr);
    EXPECT_GE(body->Owner()->Position().y - kBodyHalfHeight, UiMng::scrnHeight - 1e-4f);
}

TEST_F(EdgeLayout, NothingOfTheClimberShowsAtTheBottomEdgeAfterAGameOver) {
    // The party hat is the tallest part: upright, it stands well above the
    // body's picture.
    engine::Settings::SetInt("setCharaParts", 15);
    Build(0, PlayAutopilot::kNoLane);
    ASSERT_TRUE(StepUntil([this] { return scene_.ResultShown(); }, 60 * 60));
    ASSERT_FALSE(GmMng::cleared);
    // Put back upright 0.2 s after the board shows, where the fall ended:
    // 1.2 below the bottom edge.
    host_->Step(20);
    engine::Object* chara = Gm().Chara.Get();
    ASSERT_EQ(chara->LocalRotationZ(), 0.0f);
    EXPECT_NEAR(chara->Position().y, -1.2f - UiMng::scrnHeight, 1e-4);

    std::vector<engine::Sprite*> sprites;
    chara->GetComponentsInChildren(sprites, true);
    ASSERT_FALSE(sprites.empty());
    for (const engine::DrawItem& item : engine::Scene::Current()->LastDrawList().items) {
        for (const engine::Sprite* sprite : sprites) {
            EXPECT_NE(item.sprite, sprite) << sprite->image.texture << " is drawn";
        }
    }

    // The next run shows the climber again on its first step.
    engine::Object* retry = engine::Object::FindInScene("GmScene/ResultScene/RetryBtn");
    ASSERT_NE(retry, nullptr);
    const engine::Vec3 at = retry->Position();
    host_->PressAtWorld({at.x, at.y});
    host_->Step();
    host_->ReleaseAtWorld({at.x, at.y});
    host_->Step(2);
    bool bodyDrawn = false;
    for (const engine::DrawItem& item : engine::Scene::Current()->LastDrawList().items) {
        if (item.sprite != nullptr && item.sprite->Owner()->Parent() == chara) {
            bodyDrawn = true;
        }
    }
    EXPECT_TRUE(bodyDrawn);
}

}  // namespace
