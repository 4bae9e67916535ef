// The thread that decodes streamed clips: it keeps the ring of every playing
// stream (clip_stream.h) filled ahead of the mixer, a chunk at a time, and
// sleeps while every ring is full.
//
// The mixer wakes it from the audio thread after each block (Wake never blocks
// and never allocates). Streams are held weakly: a stream goes when the voice
// that plays it lets go, even while the worker is decoding for it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace engine {

class ClipStream;

class StreamWorker {
  public:
    static StreamWorker& Instance();

    StreamWorker();
    ~StreamWorker();  // stops and joins the thread
    StreamWorker(const StreamWorker&) = delete;
    StreamWorker& operator=(const StreamWorker&) = delete;

    // Main thread: starts serving the stream (and the thread, on first use).
    void Add(const std::shared_ptr<ClipStream>& stream);
    // Any thread, including the audio thread: there may be work.
    void Wake();

    // Held, the worker decodes nothing until released: for tests that need a
    // decoder that is late.
    void SetHeld(bool held);

    // Waits until the worker has gone round every stream, found nothing left
    // to decode and reported what there was to report; false on time-out
    // (always while held). For tests that check what a stream logged.
    bool WaitUntilIdle(double timeoutSeconds);

    // Counts every chunk any stream has decoded; a waiter for frames reads it,
    // checks, and then waits for it to change, so no chunk goes unnoticed.
    static std::uint64_t Progress();
    static void NotifyProgress();
    // Waits until Progress() differs from `seen` or the deadline passes; false
    // on time-out.
    static bool WaitForProgress(std::uint64_t seen, std::chrono::steady_clock::time_point deadline);

  private:
    void Loop();

    std::mutex mutex_;  // streams_ and thread_
    std::vector<std::weak_ptr<ClipStream>> streams_;
    std::vector<std::shared_ptr<ClipStream>> serving_;  // the worker's snapshot
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> held_{false};
    std::atomic<bool> wakePending_{false};
    std::atomic<std::uint64_t> rounds_{0};         // rounds begun
    std::atomic<std::uint64_t> lastIdleRound_{0};  // the last that found nothing to do
    std::counting_semaphore<1 << 20> wake_{0};
};

}  // namespace engine
