/*
 * Supplies the coroutine side of routines: pooled frames, nesting of one routine in another, and
 * the awaiters that register a wait with the scheduler. Nested routines share one task, whose leaf
 * moves to the child when it is awaited and back to the parent when it finishes. Control passes
 * directly between the two, without going through the scheduler.
 */
#include "platform/engine/routine.h"

#include <array>
#include <new>
#include <vector>

#include "platform/engine/routine_scheduler.h"

namespace engine {

namespace {

// Coroutine frames are recycled by size class: a game starts the same few
// routines again and again, so after the first run every frame comes from here.
class FramePool {
  public:
    static constexpr std::size_t kGranule = 64;
    static constexpr std::size_t kClasses = 64;  // up to 4 KiB

    void* Allocate(std::size_t size) {
        // Rounds up to whole granules: 100 bytes give class 2, a 128-byte block. Free repeats this
        // sum, so both must change together. Class 63 (4032 bytes) is the last one pooled.
        const std::size_t cls = (size + kGranule - 1) / kGranule;
        if (cls >= kClasses) {
            return ::operator new(size);
        }
        std::vector<void*>& list = free_[cls];
        if (!list.empty()) {
            void* block = list.back();
            list.pop_back();
            return block;
        }
        // Allocates the full class size, not the requested size, so the block can later serve any
        // frame of its class.
        return ::operator new(cls* kGranule);
    }

    void Free(void* block, std::size_t size) {
        const std::size_t cls = (size + kGranule - 1) / kGranule;
        if (cls >= kClasses) {
            ::operator delete(block);
            return;
        }
        free_[cls].push_back(block);
    }

    ~FramePool() {
        for (auto& list : free_) {
            for (void* block : list) {
                ::operator delete(block);
            }
        }
    }

  private:
    std::array<std::vector<void*>, kClasses> free_;
};

FramePool& Pool() {
    static FramePool pool;
    return pool;
}

}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
    return Pool().Allocate(size);
}

void Routine::promise_type::operator delete(void* block, std::size_t size) {
    Pool().Free(block, size);
}

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    promise_type& p = h.promise();
    if (p.parent) {
        if (p.task) {
            p.task->leaf = p.parent;
        }
        return p.parent;
    }
    // With no parent, control returns to whoever resumed the routine. The frame stays suspended at
    // its end, so done() reads true until the owner destroys it.
    return std::noop_coroutine();
}

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle_) {
            handle_.destroy();
        }
        handle_ = other.handle_;
        other.handle_ = {};
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) {
        handle_.destroy();
    }
}

std::coroutine_handle<> Routine::await_suspend(Handle caller) {
    promise_type& child = handle_.promise();
    child.parent = caller;
    // The child inherits the task, so its own waits are registered for the same task as the
    // caller's.
    child.task = caller.promise().task;
    if (child.task) {
        child.task->leaf = handle_;
    }
    return handle_;
}

void Routine::await_resume() {
    // An exception that ended the child continues in the caller at its co_await. An empty Routine
    // never suspends and gets here with a null handle.
    if (handle_ && handle_.promise().error) {
        std::rethrow_exception(handle_.promise().error);
    }
}

void WaitSeconds::await_suspend(Routine::Handle h) const {
    RoutineScheduler::WaitFor(h.promise().task, RoutineTask::Wait::Seconds, seconds, nullptr);
}

void NextFrame::await_suspend(Routine::Handle h) const {
    RoutineScheduler::WaitFor(h.promise().task, RoutineTask::Wait::NextFrame, 0.0, nullptr);
}

void EndOfFrame::await_suspend(Routine::Handle h) const {
    RoutineScheduler::WaitFor(h.promise().task, RoutineTask::Wait::EndOfFrame, 0.0, nullptr);
}

bool HttpAwaiter::await_ready() const noexcept {
    return !call || call->Done();
}

void HttpAwaiter::await_suspend(Routine::Handle h) const {
    // The scheduler gets a raw pointer; the awaiter, kept in the suspended coroutine's frame,
    // holds the shared_ptr meanwhile.
    RoutineScheduler::WaitFor(h.promise().task, RoutineTask::Wait::Http, 0.0, call.get());
}

HttpResult HttpAwaiter::await_resume() const {
    // A null call counts as ready, so the caller gets this error result without waiting.
    if (!call) {
        HttpResult none;
        none.error = "no request";
        return none;
    }
    return call->Result();
}

HttpAwaiter operator co_await(std::shared_ptr<HttpCall> call) {
    return HttpAwaiter{std::move(call)};
}

}  // namespace engine
