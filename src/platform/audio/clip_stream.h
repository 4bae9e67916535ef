// The playback of a streamed clip by one voice: a ring of decoded frames that
// the stream worker (stream_worker.h) keeps filled ahead of the mixer.
//
// Frames in the ring are counted on the stream's own timeline: from the frame
// where decoding last started, one per frame decoded, going on across a loop's
// wrap (the decoder then starts the track again), so the frames a looping voice
// plays stay contiguous. Source frame f of the lap that starts at stream frame
// L is stream frame L + f. A voice that jumps to a frame the ring neither holds
// nor is about to hold (a seek, a rewind) starts decoding again from there.
//
// Threads. The reader side is called by the voice with the mixer's lock held,
// on the main thread or the audio thread; it never blocks, never allocates and
// never decodes: it reads the ring and exchanges a few atomics with the writer.
// The writer side (Fill, Report) runs on the stream worker's thread only. The
// writer never writes a slot the reader may read: it fills from the end of what
// it has published up to one ring's length past the reader's floor, and the
// reader reads nothing below its floor.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/track_decoder.h"

namespace engine {

class StreamWorker;

class ClipStream {
  public:
    // Frames the ring holds: about 1.5 s at 44.1 kHz, many device blocks and
    // game frames ahead of the mixer, 512 KB for a stereo track.
    static constexpr int kCapacity = 1 << 16;
    // Frames kept behind the reader, so that a pause that resumes from the
    // heard position (a little before the mixed one) needs no new decoding.
    static constexpr int kKeepBehind = 4096;
    // A reader this far past the frames decoded so far waits for them (the
    // worker is on its way) rather than making the worker seek.
    static constexpr int kAheadSlack = 8192;

    // Main thread: allocates the ring and hands the stream to the worker, which
    // starts decoding from frame 0 at once. Null for a clip that is not streamed.
    static std::shared_ptr<ClipStream> Open(AudioClipPtr clip);
    ClipStream(const ClipStream&) = delete;
    ClipStream& operator=(const ClipStream&) = delete;
    ~ClipStream();

    const AudioClipPtr& Clip() const { return clip_; }

    // --- reader side: the mixer's lock held

    // The stream frame at which the reader finds source frame `frame` of the
    // clip, reading forward from there (looping or not). When the ring neither
    // holds that frame nor is about to, decoding starts again from it.
    std::int64_t Locate(int frame, bool loop);
    // Whether the worker carries on from the clip's start at its end.
    void SetLoop(bool loop);
    // True when stream frames first..last are all in the ring.
    bool Holds(std::int64_t first, std::int64_t last) const;
    // The channels of stream frame `frame`, which Holds has vouched for.
    const float* FrameAt(std::int64_t frame) const {
        return ring_.data() + static_cast<std::size_t>(frame & (kCapacity - 1)) * channels_;
    }
    // The reader has moved on to stream frame `next`, in the lap that starts at
    // stream frame `lapStart`; frames well behind it may be replaced.
    void Advance(std::int64_t lapStart, std::int64_t next);
    // A block played as silence because its frames were not decoded yet.
    void CountUnderrun() { underruns_.fetch_add(1, std::memory_order_relaxed); }

    // Any thread: blocks that played as silence so far.
    int Underruns() const { return underruns_.load(std::memory_order_relaxed); }

    // --- writer side: the stream worker's thread

    // Decodes into the room the reader has left; true when it wrote anything.
    bool Fill();
    // Logs, once each and on the main thread, an underrun and a decoding
    // problem that this stream has met.
    void Report();

  private:
    explicit ClipStream(AudioClipPtr clip, StreamWorker* worker);

    static std::uint64_t Pack(std::uint32_t generation, std::int64_t value);
    static std::uint32_t GenerationOf(std::uint64_t packed);
    static std::int64_t ValueOf(std::uint64_t packed);

    void Restart(int frame);
    std::int64_t PublishedEnd() const;
    void WriteSilence(float* out, int frames);
    void NoteProblem(std::string problem);
    bool MoveDecoderTo(int frame);

    AudioClipPtr clip_;
    StreamWorker* worker_;
    const int length_;
    const int channels_;
    std::vector<float> ring_;

    // Reader to writer. A generation (16 bits) goes with each value (48 bits),
    // so that a value from before a restart is never taken for a newer one.
    std::atomic<std::uint64_t> request_{0};  // generation, source frame to start from
    std::atomic<std::uint64_t> floor_{0};    // generation, lowest stream frame still read
    std::atomic<bool> loop_{false};
    // Writer to reader.
    std::atomic<std::uint64_t> written_{0};  // generation, end of the frames decoded
    std::atomic<int> underruns_{0};

    // Reader side, under the mixer's lock.
    std::uint32_t readGeneration_ = 0;
    std::int64_t readStart_ = 0;  // stream frame where this generation began
    std::int64_t readLap_ = 0;    // stream frame of source frame 0 in the reader's lap
    std::int64_t readFloor_ = 0;

    // Writer side, on the worker.
    std::unique_ptr<TrackDecoder> decoder_;
    bool opened_ = false;
    bool started_ = false;
    std::uint32_t writeGeneration_ = 0;
    std::int64_t writeStart_ = 0;
    std::int64_t writeEnd_ = 0;  // next stream frame to decode
    int source_ = 0;             // the source frame written next
    int decoderAt_ = -1;         // the source frame the decoder returns next; -1 unknown
    bool decoderGood_ = false;   // false: silence until the next seek succeeds
    std::string problem_;
    bool problemReported_ = false;
    bool underrunReported_ = false;
};

}  // namespace engine
