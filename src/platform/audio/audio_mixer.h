// The one mixer of the game: sums every playing voice, scaled by its volume and
// its group's volume, into interleaved stereo float frames for the output.
//
// Mix() runs on the output's thread (the headless output calls it from the main
// thread). It holds the mixer's lock for the whole block, does not allocate, and
// takes microseconds for the few voices a scene plays, so main-thread state
// changes wait at most that long.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio/audio_group.h"
#include "platform/audio/audio_output.h"

namespace engine {

class AudioVoice;

class AudioMixer {
  public:
    static AudioMixer& Instance();

    // Attaching an output starts a fresh timeline at frame 0 with the output's
    // rate: every voice keeps its position but pending schedules are dropped.
    // Attach the output before scheduling anything.
    void AttachOutput(AudioOutput* output);
    // Detaching keeps the timeline where it was (the clock stops advancing).
    void DetachOutput(AudioOutput* output);
    AudioOutput* Output() const { return output_; }

    int SampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
    std::int64_t MixedFrames() const { return mixedFrames_.load(std::memory_order_acquire); }
    // The heard frame of the output, clamped to the mixed frames; the mixed
    // frames when no output is attached.
    double HeardFrame() const;
    double DspTime() const;

    // Writes `frames` stereo frames (2 * frames floats) and advances the timeline.
    // A streamed clip whose frames are not decoded yet plays silence for the
    // block (logged once); Mix never waits for a decoder.
    void Mix(float* stereoOut, int frames);

    // Waits until every streamed clip has decoded the frames that the next
    // `frames` output frames read, or the time runs out (false, logged). For an
    // output that is not real time (the headless one), so that its mix never
    // depends on how fast the decoder thread happened to be. Never call it from
    // a device's callback.
    bool AwaitStreams(int frames, double timeoutSeconds);

    void SetGroupVolume(AudioGroup group, float volume);  // clamped to [0, 1]
    float GroupVolume(AudioGroup group) const;

    std::mutex& Mutex() { return mutex_; }
    std::size_t VoiceCount() const;

  private:
    friend class AudioVoice;
    AudioMixer() = default;
    void Register(AudioVoice* voice);
    void Unregister(AudioVoice* voice);
    // The frame at which a main-thread change takes effect: the next one mixed.
    std::int64_t NextFrameLocked() const { return mixedFrames_.load(std::memory_order_relaxed); }
    std::int64_t FrameOfTime(double dspTime) const;
    // A voice's volume times its group's and the master's.
    float GainLocked(const AudioVoice& voice) const;

    mutable std::mutex mutex_;
    std::vector<AudioVoice*> voices_;
    AudioOutput* output_ = nullptr;
    std::atomic<int> sampleRate_{44100};
    std::atomic<std::int64_t> mixedFrames_{0};
    std::array<float, kAudioGroupCount> groupVolume_{1.0f, 1.0f, 1.0f};
    bool streamsLate_ = false;  // AwaitStreams timed out and they have not caught up
};

}  // namespace engine
