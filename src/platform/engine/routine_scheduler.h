// Runs the scene's timed routines (routine.h). Tasks are pooled and reused, so
// a steady game that keeps starting and finishing routines allocates nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/routine.h"

namespace engine {

class Component;

struct RoutineTask {
    enum class Wait { None, Seconds, NextFrame, EndOfFrame, Http };

    RoutineId id = 0;
    Handle<Component> owner;
    Component* ownerRaw = nullptr;  // for matching after the owner is gone
    Routine::Handle root;
    Routine::Handle leaf;  // the innermost routine, the one to resume
    Wait wait = Wait::None;
    double resumeAt = 0.0;
    std::uint64_t frame = 0;  // the frame the wait began in (EndOfFrame: the frame to resume in)
    const HttpCall* call = nullptr;
    bool running = false;
    bool stopped = false;
};

class RoutineScheduler {
  public:
    RoutineScheduler();
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    RoutineId Start(Component* owner, Routine routine);
    void Stop(Component* owner, RoutineId id);
    void StopAll(Component* owner);

    // The routines phase: resumes every task whose wait (seconds, next frame,
    // HTTP) is over, in the order the tasks were started.
    void RunRoutinesPhase();
    // The end-of-frame phase.
    void RunEndOfFramePhase();

    std::size_t ActiveCount() const;

    // Set by the awaiters from inside a routine.
    static void WaitFor(RoutineTask* task, RoutineTask::Wait wait, double seconds,
                        const HttpCall* call);

  private:
    void Resume(RoutineTask* task);
    void Finish(RoutineTask* task);
    void Compact();

    std::vector<std::unique_ptr<RoutineTask>> pool_;   // free tasks
    std::vector<RoutineTask*> active_;                 // in start order; null = finished
    std::vector<std::unique_ptr<RoutineTask>> owned_;  // every task ever made
    RoutineId nextId_ = 1;
    int passDepth_ = 0;
    bool holes_ = false;
};

}  // namespace engine
