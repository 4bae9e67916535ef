#include "platform/sdl/sdl_audio_device.h"

#include <SDL.h>

#include <chrono>
#include <cstring>

#include "platform/audio/audio_mixer.h"
#include "platform/system/log.h"

namespace engine {

std::int64_t SdlAudioDevice::NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SdlAudioDevice::SdlAudioDevice() = default;

SdlAudioDevice::~SdlAudioDevice() {
    Close();
}

bool SdlAudioDevice::Open(const Options& options) {
    return Open(options, AudioMixer::Instance());
}

bool SdlAudioDevice::OpenWithDriver(const Options& options, const char* driver,
                                    std::string* error) {
    if (SDL_AudioInit(driver) != 0) {
        *error = SDL_GetError();
        return false;
    }
    ownsAudioSubsystem_ = true;

    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = options.sampleRate > 0 ? options.sampleRate : 48000;
    want.format = AUDIO_F32SYS;  // the mixer's own format: no conversion on our side
    want.channels = 2;
    want.samples = static_cast<Uint16>(options.bufferFrames > 0 ? options.bufferFrames : 512);
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have;
    SDL_zero(have);
    // Format and channels stay ours (SDL converts if the card differs); the rate
    // and the block size may be the card's, and the mixer follows them.
    device_ =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device_ == 0) {
        *error = SDL_GetError();
        SDL_AudioQuit();
        ownsAudioSubsystem_ = false;
        return false;
    }
    sampleRate_ = have.freq;
    bufferFrames_ = have.samples;
    const char* current = SDL_GetCurrentAudioDriver();
    driverName_ = current != nullptr ? current : "";
    return true;
}

bool SdlAudioDevice::Open(const Options& options, AudioMixer& mixer) {
    Close();
    std::string error;
    const char* driver = options.driver.empty() ? nullptr : options.driver.c_str();
    if (!OpenWithDriver(options, driver, &error)) {
        LogWarning("Error: can't open the sound device (" + error + "); playing silence");
        std::string dummyError;
        if (!OpenWithDriver(options, "dummy", &dummyError)) {
            LogError("Error: can't open even SDL's silent audio driver: " + dummyError);
            return false;
        }
    }

    double latencyFrames = 0.0;
    if (options.latencyMs >= 0.0) {
        latencyFrames = options.latencyMs * sampleRate_ / 1000.0;
    } else if (driverName_ != "dummy" && driverName_ != "disk") {
        // Real drivers keep about one more block queued than the one they ask
        // for; SDL2 gives no way to ask the card, so this is the usual figure,
        // which a setting can correct for a particular machine.
        latencyFrames = bufferFrames_;
    }
    estimator_.Reset(sampleRate_, latencyFrames);
    mixer_ = &mixer;
    mixer.AttachOutput(this);
    SDL_PauseAudioDevice(device_, 0);
    Log("Audio: " + driverName_ + " device, " + std::to_string(sampleRate_) + " Hz, " +
        std::to_string(bufferFrames_) + " frames per block, " +
        std::to_string(static_cast<int>(latencyFrames)) + " frames of output latency");
    return true;
}

void SdlAudioDevice::Close() {
    if (device_ != 0) {
        // Closing waits for a running callback, so the mixer is not in use after.
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (mixer_ != nullptr) {
        mixer_->DetachOutput(this);
        mixer_ = nullptr;
    }
    if (ownsAudioSubsystem_) {
        SDL_AudioQuit();
        ownsAudioSubsystem_ = false;
    }
}

double SdlAudioDevice::HeardFrame() const {
    return estimator_.HeardFrame(NowNs());
}

void SdlAudioDevice::Callback(void* user, std::uint8_t* stream, int length) {
    auto* self = static_cast<SdlAudioDevice*>(user);
    const std::int64_t now = NowNs();
    const int frames = length / static_cast<int>(2 * sizeof(float));
    const std::int64_t mixedBefore = self->mixer_->MixedFrames();
    if (self->observer_) {
        self->observer_(now, mixedBefore, frames);
    }
    self->estimator_.OnCallback(now, mixedBefore, frames);
    self->mixer_->Mix(reinterpret_cast<float*>(stream), frames);
}

}  // namespace engine
