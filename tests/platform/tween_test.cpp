/*
 * Runs tweens on a headless host frame by frame and checks the values they leave on objects,
 * sprites and audio sources. A test starts tweens through the static calls of Tween, moves time on
 * with Step, then reads the target back. Durations are in seconds and a step is 1/60 s, so 0.5 s
 * ends on step 30. The fixture owns the host, and tests that need completions add a component
 * whose operation is looked up by name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/audio_source.h"
#include "platform/engine/object.h"
#include "platform/engine/sprite.h"
#include "platform/engine/tween.h"
#include "platform/engine/tween_manager.h"
#include "platform/headless/headless_host.h"
#include "platform/quiet_host.h"
#include "platform/system/log.h"

using engine::EaseType;
using engine::HeadlessHost;
using engine::LoopType;
using engine::Object;
using engine::Tween;

namespace {

// Counts runs of the operation that OnComplete names by string. Registration happens in Awake, and
// the lambda holds `this`, so the count belongs to the one component on the target object.
struct Completion : engine::Component {
    int calls = 0;
    void Awake() override {
        RegisterOperation("FadeEnd", [this] { ++calls; });
    }
};

// Members initialise in the order written: Create takes no host, so the host has to stand before
// the object is made.
struct TweenTest : ::testing::Test {
    HeadlessHost host{Quiet()};
    Object* object = Object::Create("T");
    float X() const { return object->Position().x; }
};

TEST_F(TweenTest, EndValuesOfEveryKind) {
    Object* child = Object::Create("C", object);
    auto* own = object->AddComponent<engine::Sprite>();
    auto* childSprite = child->AddComponent<engine::Sprite>();
    Object* other = Object::Create("O");
    auto* otherSprite = other->AddComponent<engine::Sprite>();
    otherSprite->color = {1, 1, 1, 1};
    float lastValue = -1;
    int steps = 0;

    Tween::MoveTo(object, {2, 3, 1}, 0.5);
    Tween::RotateTo(object, 90, 0.5);
    Tween::ScaleTo(object, {2, 0.5f}, 0.5);
    Tween::ColorTo(object, {1, 0, 0, 0.5f}, 0.5, true);
    Tween::FadeTo(other, 0.25f, 0.5);
    Tween::Value(object, 10, 20, 0.5, [&](float v) {
        lastValue = v;
        ++steps;
    });
    // Thirty frames are exactly 0.5 s. The value callback runs once in each, the last time with
    // the end value, and finished tweens leave the active list within that same step.
    host.Step(30);
    EXPECT_EQ(object->Position(), (engine::Vec3{2, 3, 1}));
    EXPECT_FLOAT_EQ(object->LocalRotationZ(), 90);
    EXPECT_EQ(object->LocalScale(), (engine::Vec2{2, 0.5f}));
    EXPECT_EQ(own->color, (engine::Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(childSprite->color, (engine::Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(otherSprite->color, (engine::Color{1, 1, 1, 0.25f}));
    EXPECT_FLOAT_EQ(lastValue, 20);
    EXPECT_EQ(steps, 30);
    EXPECT_EQ(host.GetScene().Tweens().ActiveCount(), 0u);
}

TEST_F(TweenTest, ColorWithoutChildrenLeavesChildren) {
    Object* child = Object::Create("C", object);
    auto* childSprite = child->AddComponent<engine::Sprite>();
    object->AddComponent<engine::Sprite>();
    Tween::ColorTo(object, {0, 0, 0, 1}, 0.1);
    host.Step(10);
    EXPECT_EQ(childSprite->color, engine::Color::White());
}

TEST_F(TweenTest, LinearProgressAndDelay) {
    Tween::MoveTo(object, {1, 0, 0}, 1.0).Delay(0.5);
    host.Step(30);
    EXPECT_FLOAT_EQ(X(), 0.0f) << "nothing moves during the delay";
    host.Step(30);
    EXPECT_NEAR(X(), 0.5f, 1e-4f);
    host.Step(30);
    EXPECT_FLOAT_EQ(X(), 1.0f);
}

TEST_F(TweenTest, StartValueIsReadWhenTheDelayEnds) {
    Tween::MoveTo(object, {1, 0, 0}, 0.5).Delay(0.5);
    host.Step(10);
    object->SetPosition({-1, 0, 0});
    // Frame 45 is 15 frames past the delay: from -1 towards 1 that is half-way, x = 0. A start
    // read at the MoveTo call would have been 0 and given 0.5.
    host.Step(35);
    EXPECT_NEAR(X(), -1.0f + 2.0f * (15.0f / 30.0f), 1e-4f);
}

TEST_F(TweenTest, EaseInQuadFollowsTSquared) {
    Tween::MoveTo(object, {1, 0, 0}, 1.0).Ease(EaseType::InQuad);
    for (int frame = 1; frame <= 60; ++frame) {
        host.Step();
        const float t = frame / 60.0f;
        ASSERT_NEAR(X(), t * t, 1e-4f) << frame;
    }
}

TEST_F(TweenTest, EasingCurvesStartAtZeroAndEndAtOne) {
    // Walks the enum by number, so OutBounce must stay the last curve and the values must have no
    // gaps.
    for (int e = 0; e <= static_cast<int>(EaseType::OutBounce); ++e) {
        const auto type = static_cast<EaseType>(e);
        EXPECT_NEAR(engine::Ease(type, 0.0f), 0.0f, 1e-5f) << e;
        EXPECT_NEAR(engine::Ease(type, 1.0f), 1.0f, 1e-5f) << e;
    }
    // 1 - (1 - 0.5)^2 = 0.75, and in the first half of InOutQuad 2 x 0.25^2 = 0.125.
    EXPECT_FLOAT_EQ(engine::Ease(EaseType::OutQuad, 0.5f), 0.75f);
    EXPECT_FLOAT_EQ(engine::Ease(EaseType::InOutQuad, 0.25f), 0.125f);
}

TEST_F(TweenTest, LoopModes) {
    struct Sample {
        int frame;  // cumulative frames stepped
        float x;
    };
    // The count is the number of passes. None ignores it; Restart is back at 0 on frame 30, as its
    // next pass begins, yet keeps 1 after its last; PingPong ends at 0 after an even count and at
    // 1 after an odd one. With -1 it is still looping at frame 315, ten passes and 15 frames in.
    struct Case {
        LoopType type;
        int count;
        std::vector<Sample> samples;
    };
    // Duration 0.5 s (30 frames), target x = 1.
    const Case cases[] = {
        {LoopType::None, 3, {{15, 0.5f}, {30, 1.0f}, {45, 1.0f}}},
        {LoopType::Restart, 2, {{15, 0.5f}, {30, 0.0f}, {45, 0.5f}, {60, 1.0f}, {90, 1.0f}}},
        {LoopType::PingPong, 2, {{15, 0.5f}, {30, 1.0f}, {45, 0.5f}, {60, 0.0f}, {90, 0.0f}}},
        {LoopType::PingPong, 3, {{60, 0.0f}, {75, 0.5f}, {90, 1.0f}, {120, 1.0f}}},
        {LoopType::Restart, -1, {{15, 0.5f}, {315, 0.5f}}},
    };
    for (const Case& c : cases) {
        HeadlessHost h(Quiet());
        Object* o = Object::Create("L");
        Tween::MoveTo(o, {1, 0, 0}, 0.5).Loop(c.type, c.count);
        int stepped = 0;
        for (const Sample& s : c.samples) {
            h.Step(s.frame - stepped);
            stepped = s.frame;
            EXPECT_NEAR(o->Position().x, s.x, 1e-4f)
                << "loop " << static_cast<int>(c.type) << " x" << c.count << " frame " << s.frame;
        }
    }
}

TEST_F(TweenTest, CompletionRunsOnceAndOnlyForALiveTarget) {
    Object* manager = Object::Create("Manager");
    auto* done = manager->AddComponent<Completion>();
    // Two passes of 15 frames end on frame 30. The object has no sprite to fade, yet the
    // completion still runs, and only after the whole loop.
    Tween::FadeTo(object, 0, 0.25).Loop(LoopType::PingPong, 2).OnComplete(manager, "FadeEnd");
    host.Step(29);
    EXPECT_EQ(done->calls, 0);
    host.Step(1);
    EXPECT_EQ(done->calls, 1);
    host.Step(60);
    EXPECT_EQ(done->calls, 1);

    // A destroyed completion target: the tween ends quietly.
    Object* gone = Object::Create("Gone");
    gone->AddComponent<Completion>();
    Tween::MoveTo(object, {1, 0, 0}, 0.1).OnComplete(gone, "FadeEnd");
    engine::Destroy(gone);
    engine::LogCapture capture;
    host.Step(10);
    EXPECT_TRUE(capture.Lines().empty());
    EXPECT_FLOAT_EQ(X(), 1.0f);

    // A missing operation is reported, not ignored.
    Tween::MoveTo(object, {2, 0, 0}, 0.1).OnComplete(manager, "NoSuchThing");
    host.Step(10);
    EXPECT_TRUE(capture.Contains("has no operation NoSuchThing"));
}

TEST_F(TweenTest, StopLeavesValuesAndSkipsCompletion) {
    auto* done = object->AddComponent<Completion>();
    Object* child = Object::Create("C", object);
    Tween::MoveTo(object, {1, 0, 0}, 1.0).OnComplete(object, "FadeEnd");
    Tween::RotateTo(object, 90, 1.0);
    Tween::MoveTo(child, {0, 1, 0}, 1.0);
    host.Step(30);
    const float x = X();
    // Counts the move and the rotation; the child's tween isn't included unless the flag asks for
    // children.
    EXPECT_EQ(Tween::Stop(object), 2);
    EXPECT_TRUE(Tween::IsTweening(child));
    host.Step(60);
    EXPECT_FLOAT_EQ(X(), x);
    EXPECT_EQ(done->calls, 0);
    EXPECT_NE(child->LocalPosition().y, 0.0f);

    Tween::MoveTo(child, {0, 5, 0}, 1.0);
    // The parent has no tweens left and the child's first move ended at frame 60, so the 1 is the
    // child's new move.
    EXPECT_EQ(Tween::Stop(object, true), 1);
    EXPECT_FALSE(Tween::IsTweening(child));
}

TEST_F(TweenTest, TweenOfADestroyedObjectEnds) {
    int steps = 0;
    Tween::Value(object, 0, 1, 1.0, [&](float) { ++steps; });
    host.Step(5);
    engine::Destroy(object);
    host.Step(5);
    // Destroy doesn't end the tween at the call: it gets one more step in the next frame, 5 + 1 =
    // 6, and then leaves the list.
    EXPECT_EQ(steps, 6);
    EXPECT_EQ(host.GetScene().Tweens().ActiveCount(), 0u);
}

TEST_F(TweenTest, VolumeOfAnAudioSource) {
    auto* source = object->AddComponent<engine::AudioSource>();
    source->SetVolume(1.0f);
    Tween::VolumeTo(source, 0.0f, 0.5);
    host.Step(15);
    EXPECT_NEAR(source->Volume(), 0.5f, 1e-4f);
    host.Step(15);
    EXPECT_FLOAT_EQ(source->Volume(), 0.0f);
}

}  // namespace

namespace {

// Step callbacks are where game code reacts to a tween, so they may stop tweens
// (their own included) and start new ones; the rest of the frame's tweens must
// advance exactly once all the same.
TEST_F(TweenTest, StepCallbackMayStopTweensAndStartNewOnes) {
    auto* done = object->AddComponent<Completion>();
    Object* other = Object::Create("Other");
    int otherSteps = 0;
    int bystanderSteps[2] = {0, 0};
    int restartedSteps = 0;
    // Long enough to live on the heap with the callback, so reading it after the
    // stop shows whether the running callback was freed under its own feet.
    const std::string label(256, 'r');
    Tween::Value(object, 0, 1, 3 / 60.0, [&, label](float v) {
        if (v < 1.0f) {
            return;
        }
        // `other` was started later and steps later in the frame, so this stop costs it its third
        // step.
        Tween::Stop(other);
        Tween::Stop(object);
        Tween::Value(object, 0, 1, 1.0, [&](float) { ++restartedSteps; });
        EXPECT_EQ(label.size(), 256u);
    }).OnComplete(object, "FadeEnd");
    Tween::Value(other, 0, 1, 1.0, [&](float) { ++otherSteps; });
    // `steps` is a reference to an array element, so capturing it by reference stays valid after
    // the loop.
    for (int& steps : bystanderSteps) {
        Tween::Value(Object::Create("Bystander"), 0, 1, 1.0, [&steps](float) { ++steps; });
    }
    for (int frame = 1; frame <= 5; ++frame) {
        host.Step();
        EXPECT_EQ(bystanderSteps[0], frame) << "frame " << frame;
        EXPECT_EQ(bystanderSteps[1], frame) << "frame " << frame;
    }
    EXPECT_EQ(otherSteps, 2) << "stopped in frame 3 before its step";
    EXPECT_EQ(restartedSteps, 2) << "the new tween runs from frame 4";
    EXPECT_EQ(done->calls, 0) << "a tween stopped by its own last step never completes";
    // The two bystanders and the restarted tween.
    EXPECT_EQ(host.GetScene().Tweens().ActiveCount(), 3u);
}

}  // namespace
