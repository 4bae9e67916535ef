#include "platform/audio/ogg_decoder.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace engine {

namespace {

const char* VorbisErrorText(int code) {
    switch (code) {
        case VORBIS_outofmem:
            return "out of memory";
        case VORBIS_unexpected_eof:
            return "the file ends early";
        case VORBIS_invalid_setup:
        case VORBIS_invalid_first_page:
        case VORBIS_invalid_stream:
        case VORBIS_missing_capture_pattern:
        case VORBIS_invalid_stream_structure_version:
            return "not an Ogg Vorbis stream";
        case VORBIS_ogg_skeleton_not_supported:
            return "Ogg Skeleton streams are not supported";
        default:
            return "corrupt Ogg Vorbis data";
    }
}

AudioClipPtr DecodeOpened(stb_vorbis* vorbis, const std::string& clipName, std::string* error) {
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
    if (info.channels < 1 || info.channels > 8 || info.sample_rate < 1 ||
        info.sample_rate > 384000) {
        *error = "unsupported layout (" + std::to_string(info.channels) + " channels at " +
                 std::to_string(info.sample_rate) + " Hz)";
        return nullptr;
    }
    const int channels = info.channels;
    // The stated length comes from the last page's granule position; decode
    // until the stream really ends so that a short or lying header costs no
    // audio and cannot make us write past the buffer.
    std::vector<float> pcm;
    const unsigned stated = stb_vorbis_stream_length_in_samples(vorbis);
    if (stated > 0 && stated < (1u << 28)) {
        pcm.reserve(static_cast<std::size_t>(stated) * channels);
    }
    std::vector<float> chunk(4096 * static_cast<std::size_t>(channels));
    for (;;) {
        const int got = stb_vorbis_get_samples_float_interleaved(vorbis, channels, chunk.data(),
                                                                 static_cast<int>(chunk.size()));
        if (got <= 0) {
            break;
        }
        pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + got * channels);
    }
    const int err = stb_vorbis_get_error(vorbis);
    if (err != VORBIS__no_error && pcm.empty()) {
        *error = VorbisErrorText(err);
        return nullptr;
    }
    if (pcm.size() / channels > static_cast<std::size_t>(INT32_MAX)) {
        *error = "too long";
        return nullptr;
    }
    // The clip takes the decoded samples over: a whole track is tens of MB, and
    // a copy would hold it twice while the game is starting.
    AudioClipPtr clip = AudioClip::FromPcm(clipName, std::move(pcm), channels, info.sample_rate);
    if (!clip) {
        *error = "cannot make a clip of it";
        return nullptr;
    }
    return clip;
}

}  // namespace

AudioClipPtr DecodeOggMemory(std::span<const std::uint8_t> data, const std::string& clipName,
                             std::string* error) {
    if (data.empty()) {
        *error = "the file is empty";
        return nullptr;
    }
    if (data.size() > static_cast<std::size_t>(INT32_MAX)) {
        *error = "the file is too large";
        return nullptr;
    }
    int openError = 0;
    stb_vorbis* vorbis =
        stb_vorbis_open_memory(data.data(), static_cast<int>(data.size()), &openError, nullptr);
    if (vorbis == nullptr) {
        *error = VorbisErrorText(openError);
        return nullptr;
    }
    AudioClipPtr clip = DecodeOpened(vorbis, clipName, error);
    stb_vorbis_close(vorbis);
    return clip;
}

AudioClipPtr DecodeOggFile(const std::filesystem::path& path, const std::string& clipName,
                           std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ec;
        *error = std::filesystem::exists(path, ec) ? "can't open it" : "no such file";
        return nullptr;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = "read error";
        return nullptr;
    }
    return DecodeOggMemory(bytes, clipName, error);
}

OggDecodeQueue& OggDecodeQueue::Instance() {
    static OggDecodeQueue queue;
    return queue;
}

OggDecodeQueue::OggDecodeQueue() {
    // Touches the service list now so that it is built before this queue and
    // therefore still exists when a static queue is destroyed at exit.
    UnregisterFrameService(this);
}

OggDecodeQueue::~OggDecodeQueue() {
    UnregisterFrameService(this);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void OggDecodeQueue::Request(std::filesystem::path path, std::string clipName,
                             ReadyCallback onReady) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(
            Job{std::move(path), std::move(clipName), std::move(onReady), nullptr, {}});
        ++pending_;
        RegisterFrameService(this);
        // Started on first use, so that programs which never decode run no thread.
        if (!worker_.joinable()) {
            worker_ = std::thread(&OggDecodeQueue::WorkerLoop, this);
        }
    }
    wake_.notify_one();
}

void OggDecodeQueue::WorkerLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_) {
            return;
        }
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        job.clip = DecodeOggFile(job.path, job.clipName, &job.error);
        lock.lock();
        done_.push_back(std::move(job));
        finished_.notify_all();
    }
}

void OggDecodeQueue::BeginFrame(double /*dt*/) {
    Pump();
}

int OggDecodeQueue::Pump() {
    std::deque<Job> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ready.swap(done_);
        pending_ -= static_cast<int>(ready.size());
        if (pending_ == 0) {
            UnregisterFrameService(this);
        }
    }
    for (Job& job : ready) {
        if (job.onReady) {
            job.onReady(job.clip, job.error);
        }
    }
    return static_cast<int>(ready.size());
}

int OggDecodeQueue::Pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_;
}

bool OggDecodeQueue::WaitAll(double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(timeoutSeconds));
    for (;;) {
        Pump();
        std::unique_lock<std::mutex> lock(mutex_);
        if (pending_ == 0) {
            return true;
        }
        if (done_.empty() &&
            !finished_.wait_until(lock, deadline, [this] { return !done_.empty(); })) {
            return false;
        }
    }
}

}  // namespace engine
