// A sound source on a scene object: plays one clip through the mixer.
//
// Positions (TimeSamples, Time) and IsPlaying describe what the listener hears
// now: the output decides what "now" is (exact on the headless host; on a
// device interpolated between callbacks and corrected for latency), so game code
// such as the music clock can read them every frame and compare them with the
// audio clock (Audio::DspTime) directly.
//
// Cloning copies the settings (clip, loop, pitch, volume, group, play on awake)
// but not the playback: a clone starts stopped at 0 and plays on enable if
// PlayOnAwake is set.
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_group.h"
#include "platform/audio/audio_voice.h"
#include "platform/engine/component.h"

namespace engine {

class AudioSource final : public Component {
  public:
    AudioSource() = default;
    AudioSource(const AudioSource& other);

    AudioClipPtr Clip() const { return voice_.Clip(); }
    // Replacing the clip stops the source and rewinds it to 0.
    void SetClip(AudioClipPtr clip) { voice_.SetClip(std::move(clip)); }

    // From the current position (kept from a seek while stopped, or a pause);
    // a source that is already playing restarts from 0.
    void Play() { voice_.Play(); }
    void Pause() { voice_.Pause(); }
    void UnPause() { voice_.UnPause(); }
    // Stops and rewinds to 0.
    void Stop() { voice_.Stop(); }
    // Starts at a time of the audio clock, on the nearest output frame.
    void PlayScheduled(double dspTime) { voice_.PlayScheduled(dspTime); }
    // Stops at a time of the audio clock, on the nearest output frame.
    void SetScheduledEndTime(double dspTime) { voice_.SetScheduledEndTime(dspTime); }

    bool IsPlaying() const { return voice_.IsPlaying(); }
    int TimeSamples() const { return voice_.TimeSamples(); }
    void SetTimeSamples(int samples) { voice_.SetTimeSamples(samples); }
    float Time() const { return voice_.Time(); }
    void SetTime(float seconds) { voice_.SetTime(seconds); }

    bool Loop() const { return voice_.Loop(); }
    void SetLoop(bool loop) { voice_.SetLoop(loop); }
    float Pitch() const { return voice_.Pitch(); }
    void SetPitch(float pitch) { voice_.SetPitch(pitch); }
    float Volume() const { return voice_.Volume(); }
    void SetVolume(float volume) { voice_.SetVolume(volume); }
    AudioGroup OutputGroup() const { return voice_.Group(); }
    void SetOutputGroup(AudioGroup group) { voice_.SetGroup(group); }
    bool PlayOnAwake() const { return playOnAwake_; }
    void SetPlayOnAwake(bool play) { playOnAwake_ = play; }

    // Plays when enabled with PlayOnAwake set; a disabled source falls silent.
    void OnEnable() override;
    void OnDisable() override;

    AudioVoice& Voice() { return voice_; }

  private:
    AudioVoice voice_;
    bool playOnAwake_ = false;
};

}  // namespace engine
