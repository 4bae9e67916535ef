// The desktop host's sound device: an SDL audio device that pulls blocks from
// the mixer on SDL's audio thread, and reports to the mixer the frame the
// listener hears now (see AudioPositionEstimator), so that every source's
// position and the audio clock are what is heard rather than what was mixed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/audio/audio_output.h"
#include "platform/sdl/audio_position_estimator.h"

namespace engine {

class AudioMixer;

class SdlAudioDevice final : public AudioOutput {
  public:
    struct Options {
        int sampleRate = 48000;
        // Frames per callback. Small, so that a change (a tap sound, a start)
        // reaches the speaker quickly; SDL may round it to what the driver takes.
        int bufferFrames = 512;
        // Frames the driver keeps queued beyond the block being played, in
        // milliseconds; negative picks the driver's usual figure (none for SDL's
        // dummy and disk drivers, one block for real sound cards).
        double latencyMs = -1.0;
        // An SDL audio driver name ("dummy", "pulseaudio", ...); empty for SDL's
        // choice (which honours SDL_AUDIODRIVER).
        std::string driver;
    };

    // Called on the audio thread at the start of every callback, before the
    // block is mixed: for measurements only (the position benchmark).
    using CallbackObserver =
        std::function<void(std::int64_t nowNs, std::int64_t mixedBefore, int frames)>;

    SdlAudioDevice();
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    // Opens the device, attaches it to the mixer and starts playback. When no
    // sound device can be opened, falls back to SDL's dummy driver, which keeps
    // time like a real one, so the game runs (silently) on machines without a
    // sound card. Returns false, with one log line, only when even that fails.
    bool Open(const Options& options);
    bool Open(const Options& options, AudioMixer& mixer);
    // Stops the callbacks and detaches from the mixer. Safe to call twice.
    void Close();
    bool IsOpen() const { return device_ != 0; }

    // Set before Open(); the observer runs on the audio thread.
    void SetCallbackObserver(CallbackObserver observer) { observer_ = std::move(observer); }

    int SampleRate() const override { return sampleRate_; }
    double HeardFrame() const override;

    // The raw block counter (frames consumed at the last callback, less the
    // latency), for comparison with HeardFrame().
    double CallbackFrame() const { return estimator_.CallbackFrame(); }
    int BufferFrames() const { return bufferFrames_; }
    double LatencyFrames() const { return estimator_.LatencyFrames(); }
    double MeasuredRate() const { return estimator_.MeasuredRate(); }
    const std::string& DriverName() const { return driverName_; }

    // The monotonic clock the estimator runs on, in nanoseconds.
    static std::int64_t NowNs();

  private:
    static void Callback(void* user, std::uint8_t* stream, int length);
    bool OpenWithDriver(const Options& options, const char* driver, std::string* error);

    AudioMixer* mixer_ = nullptr;
    std::uint32_t device_ = 0;
    bool ownsAudioSubsystem_ = false;
    int sampleRate_ = 48000;
    int bufferFrames_ = 0;
    std::string driverName_;
    CallbackObserver observer_;
    AudioPositionEstimator estimator_;
};

}  // namespace engine
