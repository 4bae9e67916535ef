// What moves at the end of a run and after it, frame by frame: the climber's
// fall after a game over and its rise after a clear, the result that follows
// and the climber put back for the next run, the new ball fading in, a passed
// step fading out, and a tap marker replaced by the next one.
//
// Expected values come from the animations' timings (linear, 60 frames per
// second of virtual time); every frame is checked against them with a frame's
// leeway either side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/DataMng.h"
#include "frontend/UiMng.h"
#include "music/music.h"
#include "platform/engine/drawable.h"
#include "platform/engine/handle.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"
#include "play/GmStepMng.h"
#include "play_scene_support.h"

namespace {

using play_test::PlaySceneFixture;

constexpr double kFps = 60.0;

// From `from` to `to` over `frames` frames after `start` frames, linearly.
struct Ramp {
    double start = 0;
    double frames = 0;
    double from = 0;
    double to = 0;

    double At(double k) const {
        if (k <= start)
            return from;
        if (k >= start + frames)
            return to;
        return from + (to - from) * (k - start) / frames;
    }
};

// `actual` at frame k lies where the ramp is between frames k - 1 and k + 1.
void ExpectWithinAFrame(double actual, const Ramp& ramp, int k, const std::string& what) {
    const double a = ramp.At(k - 1);
    const double b = ramp.At(k + 1);
    EXPECT_GE(actual, std::min(a, b) - 1e-4) << what << " at frame " << k;
    EXPECT_LE(actual, std::max(a, b) + 1e-4) << what << " at frame " << k;
}

class RunEndMotion : public PlaySceneFixture {
  protected:
    engine::Object& Chara() { return *Gm().Chara.Get(); }

    std::vector<float> CharaAlphas() {
        std::vector<engine::Drawable*> drawables;
        Chara().GetComponentsInChildren(drawables, true);
        std::vector<float> alphas;
        for (const engine::Drawable* d : drawables) alphas.push_back(d->color.a);
        return alphas;
    }

    bool CharaOpaque() {
        const std::vector<float> alphas = CharaAlphas();
        return std::all_of(alphas.begin(), alphas.end(), [](float a) { return a == 1.0f; });
    }

    // The climber as the result leaves it for the next run.
    bool CharaReset() {
        return Chara().LocalScale().x == 1.0f && Chara().LocalScale().y == 1.0f &&
               Chara().LocalRotationZ() == 0.0f && CharaOpaque();
    }

    // Steps until the run end has begun; the frame it began in.
    int64_t StepToRunEnd() {
        EXPECT_TRUE(StepUntil([this] { return Gm().resultFlag; }, 60 * 120));
        return static_cast<int64_t>(host_->FrameCount());
    }

    int64_t Frame() { return static_cast<int64_t>(host_->FrameCount()); }

    // Steps until `done`; the frames that took, counted from `from`.
    int64_t FramesUntil(const std::function<bool()>& done, int64_t from, int maxFrames = 60) {
        EXPECT_TRUE(StepUntil(done, maxFrames));
        return Frame() - from;
    }
};

// Game over: after 0.3 s the climber tips over against its direction of
// travel within 0.3 s; after 0.8 s it falls below the screen within 0.5 s;
// then the result shows, and 0.2 s later the climber is upright again.
TEST_F(RunEndMotion, GameOverTipsTheClimberOverAndDropsItBelowTheScreen) {
    struct Case {
        const char* name;
        bool turnOnce;
        float moveCol;
    };
    const Case cases[] = {{"going right", false, 1.0f}, {"going left", true, -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.turnOnce) {
            // Started by hand and turned once right away: the climber goes
            // left, away from the first steps, and is lost.
            Build(0);
            ASSERT_TRUE(WaitForTapArea());
            Tap();
            ASSERT_TRUE(StepUntil([this] { return Gm().touchFlag; }, 60));
            Tap();
        } else {
            Build(0, PlayAutopilot::kNoLane);
        }
        const int64_t f0 = StepToRunEnd();
        ASSERT_FALSE(GmMng::cleared);
        ASSERT_EQ(Gm().moveCol, c.moveCol);

        const engine::Vec3 at = Chara().Position();
        const engine::Vec2 scale = Chara().LocalScale();
        const float rotation = Chara().LocalRotationZ();
        const std::vector<float> alphas = CharaAlphas();
        const Ramp tip{0.3 * kFps, 0.3 * kFps, rotation, c.moveCol * -160.0};
        const Ramp fall{0.8 * kFps, 0.5 * kFps, at.y, -1.2 - UiMng::scrnHeight};
        const int resultAt = static_cast<int>(1.3 * kFps);
        for (int k = 1; k < resultAt - 1; ++k) {
            host_->Step();
            ExpectWithinAFrame(Chara().LocalRotationZ(), tip, k, "rotation");
            ExpectWithinAFrame(Chara().Position().y, fall, k, "height");
            EXPECT_FLOAT_EQ(Chara().Position().x, at.x);
            EXPECT_FLOAT_EQ(Chara().LocalScale().x, scale.x);
            EXPECT_FLOAT_EQ(Chara().LocalScale().y, scale.y);
            EXPECT_EQ(CharaAlphas(), alphas) << k;
            ASSERT_FALSE(scene_.ResultShown()) << k;
        }
        const int64_t result = FramesUntil([this] { return scene_.ResultShown(); }, f0);
        EXPECT_NEAR(static_cast<double>(result), resultAt, 1.0);
        EXPECT_FLOAT_EQ(Chara().Position().y, -1.2f - UiMng::scrnHeight);
        EXPECT_FLOAT_EQ(Chara().LocalRotationZ(), c.moveCol * -160.0f);

        const int64_t reset =
            FramesUntil([this] { return Chara().LocalRotationZ() == 0.0f; }, f0 + result);
        EXPECT_NEAR(static_cast<double>(reset), 0.2 * kFps, 1.0);
        EXPECT_TRUE(CharaReset());
        host_.reset();
    }
}

// Clear: the climber rises to the top of the screen in 1.5 s, fading out and
// shrinking to a fifth; then the result, the new ball fading in after 0.2 s
// over 1 s, and the climber put back 0.2 s after the result showed.
TEST_F(RunEndMotion, ClearLiftsTheClimberAwayAndTheNewBallFadesIn) {
    Build(0, 0);
    const int64_t c0 = StepToRunEnd();
    ASSERT_TRUE(GmMng::cleared);

    const engine::Vec3 at = Chara().Position();
    const engine::Vec2 scale = Chara().LocalScale();
    const std::vector<float> alphas = CharaAlphas();
    ASSERT_FALSE(alphas.empty());
    const double rise = 1.5 * kFps;
    const Ramp height{0, rise, at.y, UiMng::scrnHeight};
    const Ramp scaleX{0, rise, scale.x, 0.2};
    const Ramp scaleY{0, rise, scale.y, 0.2};
    for (int k = 1; k < static_cast<int>(rise) - 1; ++k) {
        host_->Step();
        ExpectWithinAFrame(Chara().Position().y, height, k, "height");
        ExpectWithinAFrame(Chara().LocalScale().x, scaleX, k, "scale x");
        ExpectWithinAFrame(Chara().LocalScale().y, scaleY, k, "scale y");
        const std::vector<float> now = CharaAlphas();
        ASSERT_EQ(now.size(), alphas.size());
        for (size_t i = 0; i < now.size(); ++i) {
            ExpectWithinAFrame(now[i], Ramp{0, rise, alphas[i], 0.0}, k, "alpha");
        }
        EXPECT_FLOAT_EQ(Chara().Position().x, at.x);
        EXPECT_EQ(Chara().LocalRotationZ(), 0.0f);
        ASSERT_FALSE(scene_.ResultShown()) << k;
    }
    const int64_t result = FramesUntil([this] { return scene_.ResultShown(); }, c0);
    EXPECT_NEAR(static_cast<double>(result), rise, 1.0);
    EXPECT_FLOAT_EQ(Chara().Position().y, UiMng::scrnHeight);

    // The first clear of Easy: its ball fades in and its label takes the
    // cleared colour.
    const int64_t r = Frame();
    engine::Sprite* ball = Gm().ResultBall[0]->GetComponent<engine::Sprite>();
    engine::Label* label = Gm().ResultBallText[0]->GetComponent<engine::Label>();
    ASSERT_EQ(UiMng::ballColors.size(), 2u);
    const engine::Color open = UiMng::ballColors[0];
    const engine::Color cleared = UiMng::ballColors[1];
    EXPECT_EQ(ball->color.a, 0.0f);
    const Ramp ballAlpha{0.2 * kFps, 1.0 * kFps, 0.0, 1.0};
    const Ramp labelR{0.2 * kFps, 1.0 * kFps, open.r, cleared.r};
    const Ramp labelG{0.2 * kFps, 1.0 * kFps, open.g, cleared.g};
    const Ramp labelB{0.2 * kFps, 1.0 * kFps, open.b, cleared.b};
    int64_t reset = -1;
    for (int k = 1; k <= static_cast<int>(1.3 * kFps); ++k) {
        host_->Step();
        ExpectWithinAFrame(ball->color.a, ballAlpha, k, "ball alpha");
        ExpectWithinAFrame(label->color.r, labelR, k, "label red");
        ExpectWithinAFrame(label->color.g, labelG, k, "label green");
        ExpectWithinAFrame(label->color.b, labelB, k, "label blue");
        if (reset < 0 && CharaReset())
            reset = Frame() - r;
    }
    EXPECT_NEAR(static_cast<double>(reset), 0.2 * kFps, 1.0);
    EXPECT_FLOAT_EQ(ball->color.a, 1.0f);
}

// A step fades out over 8 units (two beats) once the count has gone two
// half-beats past it, and is then switched off.
TEST_F(RunEndMotion, APassedStepFadesOutAndGoes) {
    Build(0, PlayAutopilot::kNoLane);
    engine::Object* lane = Gm().stageChild[0].Get();
    GmStepMng* first = lane->Child(0)->GetComponent<GmStepMng>();
    GmStepMng* second = lane->Child(1)->GetComponent<GmStepMng>();
    engine::Sprite* sprite = first->Owner()->GetComponent<engine::Sprite>();
    ASSERT_TRUE(StepUntil([] { return GmMng::stepCnt == 1; }, 60 * 5));
    const int32_t past = first->No + 3;
    ASSERT_TRUE(StepUntil([past] { return GmMng::stepCnt == past - 1; }, 60 * 5));
    EXPECT_EQ(sprite->color.a, 1.0f);
    ASSERT_TRUE(StepUntil([past] { return GmMng::stepCnt == past; }, 60));
    const int64_t f0 = Frame();

    const double unit = 15.0 / DataMng::BPM[0];  // a quarter beat, in seconds
    const Ramp fade{0, 8 * unit * kFps, 1.0, 0.0};
    for (int k = 1; k < static_cast<int>(fade.frames) - 1; ++k) {
        host_->Step();
        ExpectWithinAFrame(sprite->color.a, fade, k, "alpha");
        ASSERT_TRUE(first->Owner()->ActiveSelf()) << k;
        // The step the climber has just left is not fading yet.
        if (GmMng::stepCnt <= second->No + 2) {
            EXPECT_EQ(second->Owner()->GetComponent<engine::Sprite>()->color.a, 1.0f) << k;
        }
    }
    const int64_t gone = FramesUntil([first] { return !first->Owner()->ActiveSelf(); }, f0);
    EXPECT_NEAR(static_cast<double>(gone), fade.frames, 1.0);
}

// Each turn leaves a marker where the screen was touched, removed 1.5 units
// after its tap. A second turn's marker replaces the first at once, and the
// first tap's removal takes whichever marker is there then.
TEST_F(RunEndMotion, ATapMarkerReplacesThePreviousOne) {
    Build(0);
    ASSERT_TRUE(WaitForTapArea());
    Tap();
    ASSERT_TRUE(StepUntil([this] { return Gm().touchFlag; }, 60));
    const double unit = 15.0 / DataMng::BPM[0];
    const double lifetime = 1.5 * unit * kFps;

    // The first tap in the last unit before a beat, the second right after
    // the beat: two turns, less than a marker's lifetime apart.
    ASSERT_TRUE(StepToBeat(2));
    ASSERT_TRUE(StepUntil([] { return GmMng::stepCnt == 4 && Music::Just().Unit == 3; }, 60));
    const engine::Vec2 a{1.0f, 1.5f};
    host_->PressAtWorld(a);
    host_->Step();
    const int64_t t1 = Frame();
    host_->ReleaseAtWorld(a);
    host_->Step();
    ASSERT_EQ(GmMng::turnScr, 1);
    engine::Handle<engine::Object> first = Gm().tapObj;
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->Position().x, a.x, 0.02);
    EXPECT_NEAR(first->Position().y, a.y, 0.02);
    EXPECT_FLOAT_EQ(first->Position().z, -3.0f);

    ASSERT_TRUE(StepToBeat(4));
    const engine::Vec2 b{-1.0f, -0.5f};
    host_->PressAtWorld(b);
    host_->Step();
    const int64_t t2 = Frame();
    ASSERT_EQ(GmMng::turnScr, 2);
    ASSERT_LT(static_cast<double>(t2 - t1), lifetime - 2);
    EXPECT_FALSE(first) << "the first marker goes when the second comes";
    engine::Handle<engine::Object> second = Gm().tapObj;
    ASSERT_TRUE(second);
    EXPECT_NEAR(second->Position().x, b.x, 0.02);
    EXPECT_NEAR(second->Position().y, b.y, 0.02);
    EXPECT_FLOAT_EQ(second->Position().z, -3.0f);
    host_->ReleaseAtWorld(b);

    const int64_t gone = FramesUntil([&second] { return !second; }, t1);
    EXPECT_NEAR(static_cast<double>(gone), lifetime, 1.0) << "removed with the first tap's time";
    EXPECT_FALSE(Gm().tapObj);
    // The second tap's own removal finds nothing left to remove.
    host_->Step(static_cast<int>(lifetime) + 2);
    EXPECT_FALSE(Gm().tapObj);
}

}  // namespace
