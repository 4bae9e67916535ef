// One playing channel of the mixer: the state behind an AudioSource. Kept apart
// from the component so that the mixer, the headless output and benchmarks can
// drive it without a scene.
//
// Threading: every method here runs on the main thread and takes the mixer's
// lock for a few instructions; the mixer reads and advances the same state under
// that lock from the audio thread. Nothing here allocates while the lock is held
// except registration (construction and destruction), which the mixer never
// does itself.
//
// Positions: the playhead is a piecewise-linear function of the output frame.
// Every change of motion (start, stop, pause, seek, pitch, loop, a scheduled
// start or end reached by the mixer) appends a segment {frame, position, step,
// playing}; a query evaluates the segment in force at the output's heard frame.
// With the headless output the heard frame is the mixed frame, so positions are
// exact; with a device output they are what the listener hears now.
//
// Streamed clips: the voice plays them from a ring of its own (clip_stream.h)
// that the stream worker fills ahead. Positions never depend on the ring: when
// the frames of a block are not decoded yet the block plays as silence and the
// position moves on as it would have. Every change of position points the ring
// at the new place at once, so the worker starts there before the mixer asks.
// A ring is decoded forward only: a streamed clip at a negative pitch is silent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_group.h"

namespace engine {

class AudioMixer;
class ClipStream;

class AudioVoice {
  public:
    AudioVoice();
    // Copies the settings (clip, loop, pitch, volume, group), not the playback:
    // a copy starts stopped at position 0.
    AudioVoice(const AudioVoice& other);
    AudioVoice& operator=(const AudioVoice& other);
    ~AudioVoice();

    // Replacing the clip stops playback and rewinds, so a source never plays a
    // mix of two clips' positions.
    void SetClip(AudioClipPtr clip);
    AudioClipPtr Clip() const;

    // Plays from the current position (a position set while stopped is kept;
    // a paused voice resumes). A voice that is already playing restarts from 0.
    void Play();
    // Stops and rewinds to 0; cancels a pending scheduled start or end.
    void Stop();
    void Pause();
    void UnPause();

    // Starts at the given audio-clock time (seconds), from the current position.
    // A time already past starts at the next mixed frame.
    void PlayScheduled(double dspTime);
    // Stops (and rewinds) at the given audio-clock time. A time already past
    // stops at the next mixed frame. Has no effect on a voice that is stopped.
    void SetScheduledEndTime(double dspTime);

    bool IsPlaying() const;
    // Position in clip frames, at the heard frame.
    int TimeSamples() const;
    void SetTimeSamples(int samples);
    float Time() const;  // seconds of the clip
    void SetTime(float seconds);
    double ExactPosition() const;  // fractional frames, for tests and tools

    bool Loop() const;
    void SetLoop(bool loop);
    float Pitch() const;
    void SetPitch(float pitch);
    float Volume() const;
    void SetVolume(float volume);  // clamped to [0, 1]
    AudioGroup Group() const;
    void SetGroup(AudioGroup group);

  private:
    friend class AudioMixer;

    enum class State { Stopped, Playing, Paused, Scheduled };

    struct Segment {
        std::int64_t frame = 0;  // output frame at which this motion begins
        double position = 0.0;   // clip frames at `frame`
        double step = 0.0;       // clip frames per output frame (0 when not moving)
        bool playing = false;
        bool loop = false;
        int length = 0;  // clip frames, for the loop wrap
    };

    static constexpr int kHistory = 32;

    // All of these are called with the mixer's lock held.
    double StepLocked() const;
    double PositionAtLocked(double frame) const;
    const Segment* SegmentAtLocked(double frame) const;
    void PushSegmentLocked(std::int64_t frame, double position, bool playing);
    void RebaseLocked(std::int64_t frame, double position, bool playing, bool clearHistory);
    // A new output restarts the timeline at frame 0: the first call, on the old
    // timeline, notes the position heard at `heardFrame`; the second, on the new
    // one, continues from it.
    void ResetTimelineLocked(double heardFrame);
    void RestartTimelineLocked();
    // Mixes frames [from, from + count) into `out` (interleaved stereo).
    void MixLocked(float* out, std::int64_t from, int count, float gain);
    int ClipLength() const;

    // What mixing output frames [from, from + count) plays: from `begin` (a
    // voice scheduled to start there taken as started) up to `stopAt`.
    struct Block {
        std::int64_t begin = 0;
        std::int64_t stopAt = 0;
        bool endReached = false;  // a scheduled end falls at stopAt
        double base = 0.0;        // clip position at `begin`
        double step = 0.0;
        bool loop = false;
    };
    bool PlanLocked(std::int64_t from, int count, Block* block) const;
    // Streamed clips: the stream frames first..last that mixing the block
    // reads, with the stream frame of source frame 0 in the block's first lap;
    // false when it reads none. Locating them may restart the decoding.
    bool StreamSpanLocked(const Block& block, std::int64_t* lap, std::int64_t* first,
                          std::int64_t* last);
    // The mixer, before a block mixed at `gain`: true unless the block reads
    // stream frames that are not decoded yet (a voice at no gain reads none).
    bool StreamReadyLocked(std::int64_t from, int count, float gain);
    // Points the ring at a position the voice has moved to.
    void PrefetchLocked(double position);
    // A ring of its own for a streamed clip; null for any other. Allocates:
    // called before taking the mixer's lock.
    static std::shared_ptr<ClipStream> StreamFor(const AudioClipPtr& clip);

    AudioMixer* mixer_ = nullptr;
    AudioClipPtr clip_;
    std::shared_ptr<ClipStream> stream_;  // for a streamed clip
    State state_ = State::Stopped;
    bool loop_ = false;
    float pitch_ = 1.0f;
    float volume_ = 1.0f;
    AudioGroup group_ = AudioGroup::Master;
    std::int64_t scheduledStart_ = -1;
    std::int64_t scheduledEnd_ = -1;

    double handOverPosition_ = 0.0;  // between the two timeline calls above

    std::array<Segment, kHistory> history_{};
    int historyStart_ = 0;  // index of the oldest segment
    int historyCount_ = 0;
};

}  // namespace engine
