/*
 * Collects tasks from any thread and runs them in posting order on the thread that calls
 * RunPending, normally from BeginFrame. Post only touches pending_ under the mutex.
 */
#include "platform/system/main_thread_queue.h"

#include <exception>
#include <string>

#include "platform/system/log.h"

namespace engine {

MainThreadQueue& MainThreadQueue::Instance() {
    static MainThreadQueue* queue = new MainThreadQueue();  // lives for the process
    return *queue;
}

MainThreadQueue::MainThreadQueue() {
    RegisterFrameService(this);
}

void MainThreadQueue::Post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(task));
}

std::size_t MainThreadQueue::PendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

void MainThreadQueue::RunPending() {
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty())
            return;
        // Swapping lets the tasks run without the lock, so a task may call Post without deadlock;
        // its new task lands in pending_ for the next call.
        running_.swap(pending_);
    }
    for (auto& task : running_) {
        // A failing callback must not take the frame loop down with it.
        try {
            task();
        } catch (const std::exception& e) {
            LogError(std::string("Error: callback failed: ") + e.what());
        }
    }
    running_.clear();
}

void MainThreadQueue::BeginFrame(double) {
    RunPending();
}

}  // namespace engine
