// Timed routines: C++20 coroutines owned by a component.
//
//   engine::Routine FadeCtr() {
//       co_await engine::WaitSeconds(0.5);   // game time
//       co_await engine::NextFrame();
//       engine::HttpResult r = co_await client.Get(url);
//       co_await OtherRoutine();            // runs another routine to its end
//   }
//   StartRoutine(FadeCtr());
//
// StartRoutine runs the routine at once up to its first wait. Where the waits
// end within a frame (see Scene for the whole frame order):
//   WaitSeconds(s)  routines phase of the first later frame whose game time is
//                   at least the start time plus s (1e-6 s tolerance, so that
//                   WaitSeconds(1) at 60 frames per second is exactly 60 frames)
//   NextFrame()     routines phase of the next frame
//   EndOfFrame()    end-of-frame phase of this frame, or of the next frame when
//                   awaited from inside the end-of-frame phase
//   HttpCall        routines phase of the first frame in which Done() is true
//                   (no wait at all if it already is); yields the HttpResult
//   Routine         the awaited routine runs at once, inside the same owner,
//                   and the caller goes on when it has finished
// A routine stops (its frame is destroyed, its locals with it) when its owner
// is disabled, deactivated or destroyed, or by StopRoutine/StopAllRoutines. A
// routine that stops itself this way ends at its next wait.
//
// Coroutine frames come from a pool that keeps freed blocks, so starting
// routines over and over in a steady game allocates nothing new.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

#include "platform/system/http.h"

namespace engine {

struct RoutineTask;

using RoutineId = std::uint64_t;  // 0 is never a routine

class Routine {
  public:
    struct promise_type {
        RoutineTask* task = nullptr;
        std::coroutine_handle<promise_type> parent;
        std::exception_ptr error;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        static void* operator new(std::size_t size);
        static void operator delete(void* block, std::size_t size);
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    bool Valid() const { return static_cast<bool>(handle_); }

    // Awaiting a routine from another routine runs it as a part of the caller.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(Handle caller);
    void await_resume();

    // For the scheduler: hands over the coroutine frame.
    Handle Release() {
        Handle h = handle_;
        handle_ = {};
        return h;
    }

  private:
    explicit Routine(Handle h) : handle_(h) {}
    Handle handle_;
};

struct WaitSeconds {
    explicit WaitSeconds(double secondsIn) : seconds(secondsIn) {}
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// co_await of a call: `HttpResult r = co_await http.Get(url);`
struct HttpAwaiter {
    std::shared_ptr<HttpCall> call;
    bool await_ready() const noexcept;
    void await_suspend(Routine::Handle h) const;
    HttpResult await_resume() const;
};
HttpAwaiter operator co_await(std::shared_ptr<HttpCall> call);

}  // namespace engine
