#include "platform/engine/routine_scheduler.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/scene.h"
#include "platform/system/game_time.h"
#include "platform/system/log.h"

namespace engine {

namespace {
// Game time is a running sum of frame steps, so a wait of exactly n frames'
// worth of seconds may land a rounding error short; this keeps it on the frame.
constexpr double kTimeTolerance = 1e-6;
}  // namespace

RoutineScheduler::RoutineScheduler() {
    active_.reserve(64);
}

RoutineScheduler::~RoutineScheduler() {
    for (RoutineTask* task : active_) {
        if (task && task->root) {
            task->root.destroy();
        }
    }
}

RoutineId RoutineScheduler::Start(Component* owner, Routine routine) {
    RoutineTask* task;
    if (!pool_.empty()) {
        owned_.push_back(std::move(pool_.back()));
        pool_.pop_back();
    } else {
        owned_.push_back(std::make_unique<RoutineTask>());
    }
    task = owned_.back().get();
    *task = RoutineTask{};
    task->id = nextId_++;
    task->owner = owner;
    task->ownerRaw = owner;
    task->root = routine.Release();
    task->leaf = task->root;
    task->root.promise().task = task;
    active_.push_back(task);
    const RoutineId id = task->id;
    ++passDepth_;
    Resume(task);
    --passDepth_;
    Compact();
    return id;
}

void RoutineScheduler::Resume(RoutineTask* task) {
    task->running = true;
    task->leaf.resume();
    task->running = false;
    if (task->root.done()) {
        if (std::exception_ptr error = task->root.promise().error) {
            std::string what = "unknown exception";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            Component* owner = task->owner.Get();
            LogError("Error: routine of " + (owner ? owner->Name() : std::string("?")) +
                     " failed: " + what);
        }
        Finish(task);
    } else if (task->stopped) {
        Finish(task);
    }
}

void RoutineScheduler::Finish(RoutineTask* task) {
    auto it = std::find(active_.begin(), active_.end(), task);
    if (it != active_.end()) {
        *it = nullptr;
        holes_ = true;
    }
    if (task->root) {
        task->root.destroy();
    }
    task->root = {};
    task->leaf = {};
    task->owner.Reset();
    task->ownerRaw = nullptr;
    task->id = 0;
    auto owned = std::find_if(owned_.begin(), owned_.end(),
                              [task](const auto& p) { return p.get() == task; });
    if (owned != owned_.end()) {
        pool_.push_back(std::move(*owned));
        owned_.erase(owned);
    }
    Compact();
}

void RoutineScheduler::Compact() {
    if (passDepth_ == 0 && holes_) {
        active_.erase(std::remove(active_.begin(), active_.end(), nullptr), active_.end());
        holes_ = false;
    }
}

void RoutineScheduler::Stop(Component* owner, RoutineId id) {
    for (std::size_t i = 0; i < active_.size(); ++i) {
        RoutineTask* task = active_[i];
        if (task && task->id == id && task->ownerRaw == owner) {
            if (task->running) {
                task->stopped = true;
            } else {
                Finish(task);
            }
            return;
        }
    }
}

void RoutineScheduler::StopAll(Component* owner) {
    ++passDepth_;
    for (std::size_t i = 0; i < active_.size(); ++i) {
        RoutineTask* task = active_[i];
        if (task && task->ownerRaw == owner) {
            if (task->running) {
                task->stopped = true;
            } else {
                Finish(task);
            }
        }
    }
    --passDepth_;
    Compact();
}

void RoutineScheduler::RunRoutinesPhase() {
    const std::uint64_t frame = Time::FrameCount();
    const double now = Time::GameTime();
    ++passDepth_;
    const std::size_t count = active_.size();
    for (std::size_t i = 0; i < count; ++i) {
        RoutineTask* task = active_[i];
        if (task == nullptr || task->stopped || task->running) {
            continue;
        }
        bool ready = false;
        switch (task->wait) {
            case RoutineTask::Wait::Seconds:
                ready = frame > task->frame && now + kTimeTolerance >= task->resumeAt;
                break;
            case RoutineTask::Wait::NextFrame:
                ready = frame > task->frame;
                break;
            case RoutineTask::Wait::Http:
                ready = task->call == nullptr || task->call->Done();
                break;
            case RoutineTask::Wait::None:
            case RoutineTask::Wait::EndOfFrame:
                break;
        }
        if (ready) {
            task->wait = RoutineTask::Wait::None;
            Resume(task);
        }
    }
    --passDepth_;
    Compact();
}

void RoutineScheduler::RunEndOfFramePhase() {
    const std::uint64_t frame = Time::FrameCount();
    ++passDepth_;
    const std::size_t count = active_.size();
    for (std::size_t i = 0; i < count; ++i) {
        RoutineTask* task = active_[i];
        if (task && !task->stopped && !task->running &&
            task->wait == RoutineTask::Wait::EndOfFrame && frame >= task->frame) {
            task->wait = RoutineTask::Wait::None;
            Resume(task);
        }
    }
    --passDepth_;
    Compact();
}

std::size_t RoutineScheduler::ActiveCount() const {
    return static_cast<std::size_t>(
        std::count_if(active_.begin(), active_.end(), [](RoutineTask* t) { return t != nullptr; }));
}

void RoutineScheduler::WaitFor(RoutineTask* task, RoutineTask::Wait wait, double seconds,
                               const HttpCall* call) {
    if (task == nullptr) {
        return;
    }
    task->wait = wait;
    task->frame = Time::FrameCount();
    task->resumeAt = Time::GameTime() + seconds;
    task->call = call;
    if (wait == RoutineTask::Wait::EndOfFrame) {
        const Scene* scene = Scene::Current();
        if (scene && scene->CurrentPhase() == Scene::Phase::EndOfFrame) {
            task->frame += 1;
        }
    }
}

}  // namespace engine
