#include "platform/audio/ogg_decoder.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include "platform/system/log.h"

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

stb_vorbis* OpenOggFile(const std::filesystem::path& path, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        *error = std::filesystem::exists(path, ec) ? "not a file" : "no such file";
        return nullptr;
    }
    int openError = 0;
    stb_vorbis* vorbis = stb_vorbis_open_filename(path.c_str(), &openError, nullptr);
    if (vorbis == nullptr) {
        *error = openError == 0 ? "can't open it" : VorbisErrorText(openError);
    }
    return vorbis;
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
    // Decoded from the file as it is read: the compressed data is never held
    // in memory beside the samples.
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0) {
        *error = "the file is empty";
        return nullptr;
    }
    stb_vorbis* vorbis = OpenOggFile(path, error);
    if (vorbis == nullptr) {
        return nullptr;
    }
    AudioClipPtr clip = DecodeOpened(vorbis, clipName, error);
    stb_vorbis_close(vorbis);
    return clip;
}

namespace {

// Reads one Ogg Vorbis file from any position; the file stays open (not read
// into memory) while the decoder lives.
class OggTrackDecoder final : public TrackDecoder {
  public:
    OggTrackDecoder(stb_vorbis* vorbis, int channels) : vorbis_(vorbis), channels_(channels) {}
    ~OggTrackDecoder() override { stb_vorbis_close(vorbis_); }
    OggTrackDecoder(const OggTrackDecoder&) = delete;
    OggTrackDecoder& operator=(const OggTrackDecoder&) = delete;

    bool Seek(int frame) override {
        return frame >= 0 && stb_vorbis_seek(vorbis_, static_cast<unsigned>(frame)) != 0;
    }
    int Read(float* out, int frames) override {
        // The clip's channel count, whatever the file says: never more values
        // per frame than the caller has room for.
        return stb_vorbis_get_samples_float_interleaved(vorbis_, channels_, out,
                                                        frames * channels_);
    }

  private:
    stb_vorbis* vorbis_;
    int channels_;
};

// Whether the file ends with a whole Ogg page that closes its stream. A file
// cut short does not, and then the length its last whole page states is less
// than what decoding it delivers.
bool EndsWithLastPage(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 27) {
        return false;
    }
    // A page is at most 27 + 255 + 255 * 255 bytes.
    const std::streamoff tail = std::min<std::streamoff>(size, 27 + 255 + 255 * 255);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(tail));
    in.seekg(size - tail);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), tail)) {
        return false;
    }
    for (std::size_t at = bytes.size() - 27 + 1; at-- > 0;) {
        if (bytes[at] != 'O' || bytes[at + 1] != 'g' || bytes[at + 2] != 'g' ||
            bytes[at + 3] != 'S') {
            continue;
        }
        const std::size_t segments = bytes[at + 26];
        if (at + 27 + segments > bytes.size()) {
            return false;
        }
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) {
            body += bytes[at + 27 + i];
        }
        const bool endOfStream = (bytes[at + 5] & 0x04) != 0;
        return endOfStream && at + 27 + segments + body == bytes.size();
    }
    return false;
}

}  // namespace

AudioClipPtr OpenOggStream(const std::filesystem::path& path, const std::string& clipName,
                           std::string* error) {
    stb_vorbis* vorbis = OpenOggFile(path, error);
    if (vorbis == nullptr) {
        return nullptr;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
    const int channels = info.channels;
    const int rate = static_cast<int>(info.sample_rate);
    if (channels < 1 || channels > 8 || info.sample_rate < 1 || info.sample_rate > 384000) {
        *error = "unsupported layout (" + std::to_string(channels) + " channels at " +
                 std::to_string(info.sample_rate) + " Hz)";
        stb_vorbis_close(vorbis);
        return nullptr;
    }
    // The length comes from the last page's granule position, as the decoder's
    // seeking needs it too; without one, the only way to know is to decode.
    const unsigned length = stb_vorbis_stream_length_in_samples(vorbis);
    const bool whole = EndsWithLastPage(path);
    if (!whole) {
        LogWarning("Audio: " + path.string() +
                   " does not end with its last page (cut short?); it is decoded whole instead "
                   "of streamed, so that nothing of it is lost");
    }
    if (!whole || length == 0 || length > static_cast<unsigned>(INT32_MAX)) {
        AudioClipPtr clip = DecodeOpened(vorbis, clipName, error);
        stb_vorbis_close(vorbis);
        return clip;
    }
    stb_vorbis_close(vorbis);
    TrackOpener opener = [path, channels,
                          rate](std::string* reason) -> std::unique_ptr<TrackDecoder> {
        stb_vorbis* v = OpenOggFile(path, reason);
        if (v == nullptr) {
            return nullptr;
        }
        const stb_vorbis_info again = stb_vorbis_get_info(v);
        if (again.channels != channels || static_cast<int>(again.sample_rate) != rate) {
            *reason = "the file has changed since it was opened";
            stb_vorbis_close(v);
            return nullptr;
        }
        return std::make_unique<OggTrackDecoder>(v, channels);
    };
    AudioClipPtr clip = AudioClip::FromStream(clipName, static_cast<int>(length), channels, rate,
                                              std::move(opener));
    if (!clip) {
        *error = "cannot make a clip of it";
    }
    return clip;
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
