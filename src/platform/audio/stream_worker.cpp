#include "platform/audio/stream_worker.h"

#include <algorithm>

#include "platform/audio/clip_stream.h"
#include "platform/system/main_thread_queue.h"

namespace engine {

namespace {

std::atomic<std::uint64_t> g_progress{0};
std::mutex g_progressMutex;
std::condition_variable g_progressChanged;

// A sleeping worker looks round this often even unwoken: a backstop, since
// every change that makes work wakes it.
constexpr auto kIdleLook = std::chrono::milliseconds(250);

}  // namespace

StreamWorker& StreamWorker::Instance() {
    static StreamWorker worker;
    return worker;
}

StreamWorker::StreamWorker() {
    // Built first, so that it outlives this worker: streams post their log
    // lines there from the worker's thread.
    MainThreadQueue::Instance();
}

StreamWorker::~StreamWorker() {
    stopping_.store(true);
    wake_.release();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void StreamWorker::Add(const std::shared_ptr<ClipStream>& stream) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::erase_if(streams_, [](const std::weak_ptr<ClipStream>& s) { return s.expired(); });
        streams_.push_back(stream);
        // Started on first use, so that programs which never stream run no thread.
        if (!thread_.joinable()) {
            thread_ = std::thread(&StreamWorker::Loop, this);
        }
    }
    Wake();
}

void StreamWorker::Wake() {
    if (!wakePending_.exchange(true, std::memory_order_acq_rel)) {
        wake_.release();
    }
}

void StreamWorker::SetHeld(bool held) {
    held_.store(held);
    Wake();
}

bool StreamWorker::WaitUntilIdle(double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(timeoutSeconds));
    // A round that had begun already may have missed a change made just before
    // this call; the next one has not.
    const std::uint64_t target = rounds_.load() + 1;
    Wake();
    for (;;) {
        const std::uint64_t seen = Progress();
        if (lastIdleRound_.load() >= target) {
            return true;
        }
        if (!WaitForProgress(seen, deadline)) {
            return lastIdleRound_.load() >= target;
        }
    }
}

std::uint64_t StreamWorker::Progress() {
    return g_progress.load(std::memory_order_acquire);
}

void StreamWorker::NotifyProgress() {
    {
        std::lock_guard<std::mutex> lock(g_progressMutex);
        g_progress.fetch_add(1, std::memory_order_acq_rel);
    }
    g_progressChanged.notify_all();
}

bool StreamWorker::WaitForProgress(std::uint64_t seen,
                                   std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(g_progressMutex);
    return g_progressChanged.wait_until(lock, deadline, [seen] { return Progress() != seen; });
}

void StreamWorker::Loop() {
    while (!stopping_.load()) {
        // Wakes that came before this look are answered by it.
        while (wake_.try_acquire()) {
        }
        wakePending_.store(false, std::memory_order_release);
        bool worked = false;
        std::uint64_t round = 0;  // 0: held, no round
        if (!held_.load()) {
            round = rounds_.fetch_add(1) + 1;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (const std::weak_ptr<ClipStream>& weak : streams_) {
                    if (std::shared_ptr<ClipStream> stream = weak.lock()) {
                        serving_.push_back(std::move(stream));
                    }
                }
            }
            for (const std::shared_ptr<ClipStream>& stream : serving_) {
                worked = stream->Fill() || worked;
                stream->Report();
            }
            // A stream whose voice has let go ends here, on this thread.
            serving_.clear();
        }
        if (!worked) {
            if (round != 0) {
                lastIdleRound_.store(round);
                NotifyProgress();
            }
            (void)wake_.try_acquire_for(kIdleLook);
        }
    }
}

}  // namespace engine
