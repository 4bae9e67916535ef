// Work that a platform service finishes "later" (a sign-in answer, a report's
// result) is handed back to the game on the main thread at the start of a
// frame, as a real service's callback would be, never inside the call that
// asked for it.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/system/frame_service.h"

namespace engine {

class MainThreadQueue : public FrameService {
  public:
    // The queue of the running game; created on first use and registered as a
    // frame service.
    static MainThreadQueue& Instance();

    // Safe from any thread. The task runs at the start of the next frame.
    void Post(std::function<void()> task);
    // Runs every task posted so far (tasks posted while running wait for the
    // next call). For tools and tests without a frame loop.
    void RunPending();
    std::size_t PendingCount() const;

    void BeginFrame(double dt) override;

  private:
    MainThreadQueue();
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
    std::vector<std::function<void()>> running_;
};

}  // namespace engine
