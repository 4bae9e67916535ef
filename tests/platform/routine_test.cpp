/*
 * Checks on which frame routines start, resume and end, by stepping a headless host and comparing
 * marks such as "end@60". StartRoutine runs a routine at once up to its first wait, and later
 * steps of the host resume it. Runner supplies most of the routines and keeps the log they write
 * to. Tests that need a clock at zero or other options build a second host of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/routine_scheduler.h"
#include "platform/headless/headless_host.h"
#include "platform/quiet_host.h"
#include "platform/system/game_time.h"
#include "platform/system/log.h"

using engine::HeadlessHost;
using engine::Object;
using engine::Routine;
using engine::Time;

namespace {

// Records the frame at which each step of its routines ran.
struct Runner : engine::Component {
    // Shared by the routines of this component, so the entries also show how they interleave.
    std::vector<std::string> log;
    void Mark(const std::string& what) {
        log.push_back(what + "@" + std::to_string(Time::FrameCount()));
    }

    Routine Seconds(double s) {
        Mark("begin");
        co_await engine::WaitSeconds(s);
        Mark("end");
    }
    Routine Frames(int n) {
        for (int i = 0; i < n; ++i) {
            co_await engine::NextFrame();
            Mark("frame");
        }
    }
    // The second wait is requested at the end of a frame and has to last until the end of the next
    // one, not finish in the same frame.
    Routine EndOfFrameTwice() {
        co_await engine::EndOfFrame();
        Mark("eof");
        co_await engine::EndOfFrame();
        Mark("eof");
    }
    Routine Child() {
        Mark("child-begin");
        // At 60 frames a second, 0.1 s is 6 frames.
        co_await engine::WaitSeconds(0.1);
        Mark("child-end");
    }
    Routine Parent() {
        Mark("parent-begin");
        // The child begins in the same frame as this line, and the parent goes on in the frame in
        // which the child ends.
        co_await Child();
        Mark("parent-after-child");
        co_await Child();
        Mark("parent-end");
    }
    // Never returns, so it ends only when something stops it.
    Routine Forever() {
        for (;;) {
            co_await engine::NextFrame();
            Mark("tick");
        }
    }
    Routine Throws() {
        // The wait moves the throw out of StartRoutine and into a later frame, where the scheduler
        // is running the routine.
        co_await engine::NextFrame();
        throw std::runtime_error("boom");
    }
};

// Marks the tail of the frame, to see where end-of-frame routines run.
struct Tail : engine::Component {
    // Must be set before the first step, because Update uses it without a check.
    Runner* runner = nullptr;
    void Update() override { runner->Mark("update"); }
};

struct RoutineTest : ::testing::Test {
    // Members are built in order, so the host and its scene exist before the object is created.
    HeadlessHost host{Quiet()};
    Object* object = Object::Create("R");
    Runner* runner = object->AddComponent<Runner>();
};

TEST_F(RoutineTest, WaitSecondsCountsGameTimeInFrames) {
    struct Case {
        double seconds;
        const char* expectedEnd;
    };
    // Started before frame 1 at time 0: 1 s is exactly frame 60; a wait of no
    // time still yields to the next frame; 0.5 s is frame 30.
    for (const Case& c : {Case{1.0, "end@60"}, Case{0.0, "end@1"}, Case{0.5, "end@30"}}) {
        // A new host counts from frame 0 again, so "begin@0" holds in every round.
        HeadlessHost h(Quiet());
        auto* r = Object::Create("X")->AddComponent<Runner>();
        r->StartRoutine(r->Seconds(c.seconds));
        h.Step(70);
        ASSERT_EQ(r->log.size(), 2u) << c.seconds;
        EXPECT_EQ(r->log[0], "begin@0");
        EXPECT_EQ(r->log[1], c.expectedEnd) << c.seconds;
    }
}

TEST_F(RoutineTest, WaitStartedMidGameIsRelativeToItsStart) {
    host.Step(10);
    runner->StartRoutine(runner->Seconds(1.0));
    // One frame more than needed: started at frame 10, the wait of 60 frames ends at 70 and the
    // host goes on to 71.
    host.Step(61);
    EXPECT_EQ(runner->log, (std::vector<std::string>{"begin@10", "end@70"}));
}

TEST_F(RoutineTest, NextFrameResumesOncePerFrame) {
    runner->StartRoutine(runner->Frames(3));
    host.Step(5);
    EXPECT_EQ(runner->log, (std::vector<std::string>{"frame@1", "frame@2", "frame@3"}));
    // Returning from the routine also takes it off the scheduler's list.
    EXPECT_EQ(host.GetScene().Routines().ActiveCount(), 0u);
}

TEST_F(RoutineTest, EndOfFrameRunsAfterTheFramesHooks) {
    object->AddComponent<Tail>()->runner = runner;
    host.Step();  // Tail starts
    // Drops whatever frame 1 logged, so the expected marks begin with frame 2.
    runner->log.clear();
    runner->StartRoutine(runner->EndOfFrameTwice());
    host.Step(2);
    EXPECT_EQ(runner->log, (std::vector<std::string>{"update@2", "eof@2", "update@3", "eof@3"}));
}

TEST_F(RoutineTest, AwaitedRoutineRunsToItsEndBeforeTheCallerGoesOn) {
    runner->StartRoutine(runner->Parent());
    host.Step(20);
    // Two waits of 6 frames one after the other end at frames 6 and 12. The second child begins in
    // frame 6 itself, so no frame is lost between them.
    EXPECT_EQ(runner->log,
              (std::vector<std::string>{"parent-begin@0", "child-begin@0", "child-end@6",
                                        "parent-after-child@6", "child-begin@6", "child-end@12",
                                        "parent-end@12"}));
}

TEST_F(RoutineTest, StoppedByDisableDeactivateDestroyAndStopCalls) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, and the shared
        // signature lets one loop run the different ways of stopping.
        void (*stop)(Object*, Runner*, engine::RoutineId);
    };
    const Case cases[] = {
        {"disable", [](Object*, Runner* r, engine::RoutineId) { r->SetEnabled(false); }},
        {"deactivate", [](Object* o, Runner*, engine::RoutineId) { o->SetActive(false); }},
        {"destroy", [](Object* o, Runner*, engine::RoutineId) { engine::Destroy(o); }},
        {"stop one", [](Object*, Runner* r, engine::RoutineId id) { r->StopRoutine(id); }},
        {"stop all", [](Object*, Runner* r, engine::RoutineId) { r->StopAllRoutines(); }},
    };
    for (const Case& c : cases) {
        HeadlessHost h(Quiet());
        Object* o = Object::Create("X");
        auto* r = o->AddComponent<Runner>();
        const engine::RoutineId id = r->StartRoutine(r->Forever());
        h.Step(2);
        // Two frames give two ticks. Apart from destroying, the ways of stopping act at once, so
        // this count must not grow in the three frames after.
        ASSERT_EQ(r->log.size(), 2u) << c.name;
        c.stop(o, r, id);
        // The object is gone after this step, so r and its log must not be read again; the
        // scheduler's count is checked instead.
        if (std::string(c.name) == "destroy") {
            h.Step();  // the destroyed routine may still tick in its last frame
            EXPECT_EQ(h.GetScene().Routines().ActiveCount(), 0u) << c.name;
            h.Step(3);
            continue;
        }
        h.Step(3);
        EXPECT_EQ(r->log.size(), 2u) << c.name;
        EXPECT_EQ(h.GetScene().Routines().ActiveCount(), 0u) << c.name;
    }
}

TEST_F(RoutineTest, InactiveComponentCannotStartARoutine) {
    engine::LogCapture capture;
    runner->SetEnabled(false);
    // An id of 0 means that no routine was started.
    EXPECT_EQ(runner->StartRoutine(runner->Frames(1)), 0u);
    EXPECT_TRUE(capture.Contains("Routine not started"));
    EXPECT_EQ(host.GetScene().Routines().ActiveCount(), 0u);
}

TEST_F(RoutineTest, RoutineThatStopsItsOwnerEndsAtItsNextWait) {
    struct SelfStopper : engine::Component {
        int after = 0;
        Routine Run() {
            co_await engine::NextFrame();
            SetEnabled(false);
            ++after;  // still runs: the routine ends at its next wait
            co_await engine::NextFrame();
            ++after;
        }
    };
    auto* s = Object::Create("S")->AddComponent<SelfStopper>();
    s->StartRoutine(s->Run());
    host.Step(4);
    // The step after SetEnabled(false) counts once; the one behind the next wait is never reached.
    EXPECT_EQ(s->after, 1);
    EXPECT_EQ(host.GetScene().Routines().ActiveCount(), 0u);
}

TEST_F(RoutineTest, ExceptionInARoutineIsLoggedAndEndsIt) {
    engine::LogCapture capture;
    runner->StartRoutine(runner->Throws());
    host.Step(2);
    // The message names the owning object, R from the fixture, and carries the exception's text.
    EXPECT_TRUE(capture.Contains("Error: routine of R failed: boom"));
    EXPECT_EQ(host.GetScene().Routines().ActiveCount(), 0u);
}

TEST_F(RoutineTest, AwaitedHttpCallResumesWhenDone) {
    // A call that never reaches a server: completes with an error at the
    // pump after it is cancelled.
    HeadlessHost::Options options = Quiet();
    // Quiet turns HTTP off, and this test needs the host's client.
    options.http = true;
    HeadlessHost h(options);
    ASSERT_NE(h.Http(), nullptr);
    struct Caller : engine::Component {
        std::shared_ptr<engine::HttpCall> call;
        engine::HttpResult result;
        std::uint64_t resumedAt = 0;
        bool resumed = false;
        Routine Run() {
            result = co_await call;
            resumed = true;
            resumedAt = Time::FrameCount();
        }
    };
    auto* c = Object::Create("C")->AddComponent<Caller>();
    // The call has to be stored before StartRoutine, since Run reads it straight away.
    c->call = h.Http()->Get("http://127.0.0.1:1/never");
    c->StartRoutine(c->Run());
    h.Step(3);
    // After three frames the call may still be pending or may have failed already; only a success
    // is ruled out.
    EXPECT_FALSE(c->resumed && c->result.ok);
    c->call->Cancel();
    // The call ends in a later step, so this steps until the routine has resumed, giving up after
    // 120 frames rather than looping forever.
    for (int i = 0; i < 120 && !c->resumed; ++i) {
        h.Step();
    }
    ASSERT_TRUE(c->resumed);
    EXPECT_FALSE(c->result.ok);
    EXPECT_FALSE(c->result.error.empty());
}

}  // namespace
