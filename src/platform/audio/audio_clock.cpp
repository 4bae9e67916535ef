/*
 * Forwards the static audio clock queries to the single mixer, which holds the timeline and sample
 * rate.
 */
#include "platform/audio/audio_clock.h"

#include "platform/audio/audio_mixer.h"

namespace engine {

double Audio::DspTime() {
    return AudioMixer::Instance().DspTime();
}

std::int64_t Audio::MixedSamples() {
    return AudioMixer::Instance().MixedFrames();
}

int Audio::OutputSampleRate() {
    return AudioMixer::Instance().SampleRate();
}

}  // namespace engine
