// Ogg Vorbis into audio clips, with stb_vorbis: decoded whole, or streamed.
//
// Decoding a whole piece of music takes a good fraction of a second, far more
// than a frame, so the game asks OggDecodeQueue for clips: the decoding runs on
// a worker thread and the finished clip is handed to its requester on the main
// thread, from Pump(), which runs at the start of every frame while a request is
// outstanding (the queue is a frame service).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/system/frame_service.h"

namespace engine {

// Decodes a whole file or buffer; any thread. On failure returns null and puts a
// short reason into *error (the caller names the asset when it logs).
AudioClipPtr DecodeOggFile(const std::filesystem::path& path, const std::string& clipName,
                           std::string* error);
AudioClipPtr DecodeOggMemory(std::span<const std::uint8_t> data, const std::string& clipName,
                             std::string* error);

// A streamed clip of an Ogg Vorbis file: reads only the headers and the last
// page (for the length), in a millisecond or so; the samples are decoded when
// played or read, by decoders that each open the file anew (none keeps the
// compressed data in memory). A file whose length cannot be known without
// decoding it all, or that is cut short (its last page states less than it
// holds), is decoded whole instead, with a warning. On failure null and the
// reason.
AudioClipPtr OpenOggStream(const std::filesystem::path& path, const std::string& clipName,
                           std::string* error);

class OggDecodeQueue final : public FrameService {
  public:
    // Receives the clip, or null and the reason when the file is missing or
    // unreadable; the requester logs it, naming the asset as the game knows it.
    using ReadyCallback = std::function<void(AudioClipPtr clip, const std::string& error)>;

    static OggDecodeQueue& Instance();

    OggDecodeQueue();
    ~OggDecodeQueue() override;  // finishes the job in progress, drops the rest
    OggDecodeQueue(const OggDecodeQueue&) = delete;
    OggDecodeQueue& operator=(const OggDecodeQueue&) = delete;

    // Main thread.
    void Request(std::filesystem::path path, std::string clipName, ReadyCallback onReady);

    // Main thread: hands over every finished clip, in request order of
    // completion. Returns how many callbacks ran.
    int Pump();

    // Jobs requested and not yet handed over.
    int Pending() const;

    // Pumps until nothing is pending or the time runs out; for start-up screens
    // that must have their sounds, and for tests. Returns true when all done.
    bool WaitAll(double timeoutSeconds);

    void BeginFrame(double dt) override;

  private:
    struct Job {
        std::filesystem::path path;
        std::string clipName;
        ReadyCallback onReady;
        AudioClipPtr clip;
        std::string error;
    };

    void WorkerLoop();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<Job> waiting_;
    std::deque<Job> done_;
    int pending_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace engine
