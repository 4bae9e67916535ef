#include "platform/headless/headless_audio.h"

#include "platform/audio/audio_mixer.h"

namespace engine {

HeadlessAudio::HeadlessAudio(int sampleRate, bool registerService)
    : sampleRate_(sampleRate > 0 ? sampleRate : 44100), registered_(registerService) {
    // One frame of the largest rate we accept, so mixing never allocates.
    block_.reserve(2 * static_cast<std::size_t>(sampleRate_ / kFramesPerSecond + 2));
    AudioMixer::Instance().AttachOutput(this);
    if (registered_) {
        RegisterFrameService(this);
    }
}

HeadlessAudio::~HeadlessAudio() {
    if (registered_) {
        UnregisterFrameService(this);
    }
    AudioMixer::Instance().DetachOutput(this);
}

double HeadlessAudio::HeardFrame() const {
    return static_cast<double>(framesOut_);
}

void HeadlessAudio::BeginFrame(double /*dt*/) {
    MixFrame();
}

int HeadlessAudio::MixFrame() {
    // Cumulative rounding: frame k ends at floor((k + 1) * rate / 60).
    const std::int64_t before = gameFrames_ * sampleRate_ / kFramesPerSecond;
    const std::int64_t after = (gameFrames_ + 1) * sampleRate_ / kFramesPerSecond;
    ++gameFrames_;
    const int frames = static_cast<int>(after - before);
    MixSamples(frames);
    return frames;
}

void HeadlessAudio::MixSamples(int frames) {
    if (frames <= 0) {
        return;
    }
    block_.resize(2 * static_cast<std::size_t>(frames));
    // Not real time: the decoder of a streamed clip is given the time it needs,
    // so the mix is the same however busy the machine is.
    AudioMixer::Instance().AwaitStreams(frames, kStreamWaitSeconds);
    AudioMixer::Instance().Mix(block_.data(), frames);
    framesOut_ += frames;
    if (capture_) {
        captured_.insert(captured_.end(), block_.begin(), block_.end());
    }
}

void HeadlessAudio::SetCapture(bool on) {
    capture_ = on;
    if (on) {
        captured_.clear();
        captureStart_ = framesOut_;
    }
}

}  // namespace engine
