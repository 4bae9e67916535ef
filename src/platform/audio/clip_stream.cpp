/*
 * Feeds one voice from a circular buffer of decoded samples by trading packed atomics between a
 * reader and a background writer. The reader turns a clip frame into a stream frame with Locate,
 * checks Holds, and raises its floor through Advance, which frees room. Fill takes up the newest
 * request, decodes into that room chunk by chunk and publishes the new end after each one. A jump
 * changes the generation, so ends and floors published for the earlier timeline stop counting
 * without either side waiting for the other.
 */
#include "platform/audio/clip_stream.h"

#include <algorithm>

#include "platform/audio/stream_worker.h"
#include "platform/system/log.h"
#include "platform/system/main_thread_queue.h"

namespace engine {

namespace {

constexpr std::uint64_t kValueMask = (std::uint64_t{1} << 48) - 1;
// Frames decoded between two looks at the reader's requests, and chunks per
// turn, so that several streams take turns.
constexpr int kChunk = 4096;
constexpr int kChunksPerFill = 4;

}  // namespace

// The generation takes the top 16 bits and the value the low 48, so one atomic store changes both
// together. Values must not be negative, because ValueOf does not restore a sign.
std::uint64_t ClipStream::Pack(std::uint32_t generation, std::int64_t value) {
    return (std::uint64_t{generation & 0xffffu} << 48) |
           (static_cast<std::uint64_t>(value) & kValueMask);
}

std::uint32_t ClipStream::GenerationOf(std::uint64_t packed) {
    return static_cast<std::uint32_t>(packed >> 48);
}

std::int64_t ClipStream::ValueOf(std::uint64_t packed) {
    return static_cast<std::int64_t>(packed & kValueMask);
}

std::shared_ptr<ClipStream> ClipStream::Open(AudioClipPtr clip) {
    if (!clip || !clip->streamed()) {
        return nullptr;
    }
    StreamWorker& worker = StreamWorker::Instance();
    // The constructor is private, so make_shared can't be used here. The worker gets the stream
    // only once it is fully built, which is why the constructor's stores can be relaxed.
    std::shared_ptr<ClipStream> stream(new ClipStream(std::move(clip), &worker));
    worker.Add(stream);
    return stream;
}

ClipStream::ClipStream(AudioClipPtr clip, StreamWorker* worker)
    : clip_(std::move(clip)),
      worker_(worker),
      length_(clip_->samples()),
      channels_(clip_->channels()),
      ring_(static_cast<std::size_t>(kCapacity) * static_cast<std::size_t>(clip_->channels()),
            0.0f) {
    // Generation 1 starts at frame 0, where a new clip is played from.
    readGeneration_ = 1;
    request_.store(Pack(1, 0), std::memory_order_relaxed);
    floor_.store(Pack(1, 0), std::memory_order_relaxed);
}

ClipStream::~ClipStream() = default;

// ------------------------------------------------------------------ reader side

std::int64_t ClipStream::PublishedEnd() const {
    const std::uint64_t written = written_.load(std::memory_order_acquire);
    if (GenerationOf(written) != (readGeneration_ & 0xffffu)) {
        return readStart_;  // the worker has not taken the restart up yet
    }
    return ValueOf(written);
}

// The new timeline is numbered so that stream frame equals source frame in its first lap, hence a
// lap start of 0 even when starting mid-clip.
void ClipStream::Restart(int frame) {
    readGeneration_ = (readGeneration_ + 1) & 0xffffu;
    readStart_ = frame;
    readLap_ = 0;
    readFloor_ = frame;
    // The floor first: the worker reads the request, then the floor.
    floor_.store(Pack(readGeneration_, frame), std::memory_order_release);
    request_.store(Pack(readGeneration_, frame), std::memory_order_release);
    worker_->Wake();
}

std::int64_t ClipStream::Locate(int frame, bool loop) {
    frame = std::clamp(frame, 0, std::max(0, length_ - 1));
    const std::int64_t reach = std::max(PublishedEnd(), readFloor_) + kAheadSlack;
    std::int64_t at = readLap_ + frame;
    // With a 10000-frame clip read to its end, the floor is 5904. Frame 0 then lies below it, so
    // it is looked for at stream frame 10000 and the lap start moves there.
    if (at < readFloor_ && loop) {
        // Read on past the loop's wrap: the same frame one lap later.
        const std::int64_t next = at + length_;
        if (next >= readFloor_ && next <= reach) {
            readLap_ += length_;
            at = next;
        }
    }
    // With frames published up to 20000, a request for 28192 waits for the worker, while 28193
    // restarts decoding.
    if (at < readFloor_ || at > reach) {
        Restart(frame);
        return frame;
    }
    Advance(readLap_, at);
    return at;
}

void ClipStream::SetLoop(bool loop) {
    if (loop_.exchange(loop, std::memory_order_relaxed) != loop && loop) {
        worker_->Wake();  // a stream stopped at the end may go on
    }
}

// Here last is inclusive and the published end exclusive; an empty range counts as not held.
bool ClipStream::Holds(std::int64_t first, std::int64_t last) const {
    if (first < readFloor_ || last < first) {
        return false;
    }
    return last < PublishedEnd();
}

void ClipStream::Advance(std::int64_t lapStart, std::int64_t next) {
    readLap_ = lapStart;
    const std::int64_t floor = next - kKeepBehind;
    // The floor only rises within a generation. Lowering it would let the reader into slots the
    // writer may already have replaced.
    if (floor > readFloor_) {
        readFloor_ = floor;
        floor_.store(Pack(readGeneration_, floor), std::memory_order_release);
        worker_->Wake();
    }
}

// ------------------------------------------------------------------ writer side

void ClipStream::WriteSilence(float* out, int frames) {
    std::fill_n(out, static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_), 0.0f);
}

void ClipStream::NoteProblem(std::string problem) {
    if (problem_.empty()) {
        problem_ = std::move(problem);
    }
}

bool ClipStream::MoveDecoderTo(int frame) {
    if (!decoder_) {
        return false;
    }
    if (decoderAt_ == frame) {
        return true;  // reading on from where it stands needs no seek
    }
    if (!decoder_->Seek(frame)) {
        NoteProblem("can't seek to frame " + std::to_string(frame));
        // An unknown position matches no frame, so the next move has to seek again.
        decoderAt_ = -1;
        return false;
    }
    decoderAt_ = frame;
    return true;
}

bool ClipStream::Fill() {
    if (!opened_) {
        // Set before the attempt, so a failed open is not retried; without a decoder the stream
        // yields silence.
        opened_ = true;
        std::string error;
        decoder_ = clip_->OpenDecoder(&error);
        if (!decoder_) {
            NoteProblem(error);
        }
        decoderAt_ = 0;  // a decoder just opened stands at the start
    }
    const std::uint64_t request = request_.load(std::memory_order_acquire);
    // The started_ flag covers the first call, since writeGeneration_ begins at 0, a value the
    // wrapping 16-bit counter can also reach.
    if (!started_ || GenerationOf(request) != writeGeneration_) {
        started_ = true;
        writeGeneration_ = GenerationOf(request);
        writeStart_ = ValueOf(request);
        writeEnd_ = writeStart_;
        source_ = static_cast<int>(writeStart_);
        decoderGood_ = MoveDecoderTo(source_);
        written_.store(Pack(writeGeneration_, writeEnd_), std::memory_order_release);
    }
    const std::uint64_t floorPacked = floor_.load(std::memory_order_acquire);
    // A floor from another generation belongs to another timeline. The start of this one is the
    // lowest floor it can have, so room is never overestimated.
    const std::int64_t floor =
        GenerationOf(floorPacked) == writeGeneration_ ? ValueOf(floorPacked) : writeStart_;
    // With the floor at 5904 and 65536 frames written from 0, room is 5904: one chunk of 4096,
    // then one of 1808.
    std::int64_t room = floor + kCapacity - writeEnd_;
    bool wrote = false;
    for (int chunk = 0; chunk < kChunksPerFill && room > 0; ++chunk) {
        if (source_ >= length_) {
            if (!loop_.load(std::memory_order_relaxed) || length_ == 0) {
                break;  // at the end; SetLoop wakes the worker should that change
            }
            // Each new lap seeks again, so a decoder that failed in one lap may recover in the
            // next.
            source_ = 0;
            decoderGood_ = MoveDecoderTo(0);
        }
        const int slot = static_cast<int>(writeEnd_ & (kCapacity - 1));
        // A chunk stops at the ring's end and at the clip's end, so it stays contiguous in both;
        // the wraps happen between chunks.
        const int n = static_cast<int>(std::min<std::int64_t>(
            {room, kChunk, kCapacity - slot, static_cast<std::int64_t>(length_ - source_)}));
        float* out = ring_.data() + static_cast<std::size_t>(slot) * channels_;
        int got = 0;
        while (decoderGood_ && got < n) {
            const int read =
                decoder_->Read(out + static_cast<std::size_t>(got) * channels_, n - got);
            if (read <= 0) {
                // The data ends before the length its last page states, or is
                // corrupt: the rest of the track plays as silence, so that every
                // position still means the same frame.
                NoteProblem("the data ends at frame " + std::to_string(source_ + got));
                decoderGood_ = false;
                decoderAt_ = -1;
                break;
            }
            got += read;
            decoderAt_ += read;
        }
        if (got < n) {
            WriteSilence(out + static_cast<std::size_t>(got) * channels_, n - got);
        }
        writeEnd_ += n;
        source_ += n;
        room -= n;
        wrote = true;
        // The release store comes after the samples are written, so a reader that sees the new end
        // also sees the samples below it.
        written_.store(Pack(writeGeneration_, writeEnd_), std::memory_order_release);
        StreamWorker::NotifyProgress();
        if (GenerationOf(request_.load(std::memory_order_acquire)) != writeGeneration_) {
            break;  // the reader has jumped: start over from there
        }
    }
    return wrote;
}

void ClipStream::Report() {
    if (!problem_.empty() && !problemReported_) {
        problemReported_ = true;
        // The text is built here and captured by value, so the posted task needs nothing from the
        // stream, which may be gone when it runs.
        MainThreadQueue::Instance().Post([line = "Error: can't stream sound '" + clip_->name() +
                                                 "': " + problem_] { LogError(line); });
    }
    if (!underrunReported_ && Underruns() > 0) {
        underrunReported_ = true;
        MainThreadQueue::Instance().Post(
            [line = "Audio: the decoder of '" + clip_->name() +
                    "' fell behind the output, which played "
                    "silence until it caught up"] { LogWarning(line); });
    }
}

}  // namespace engine
