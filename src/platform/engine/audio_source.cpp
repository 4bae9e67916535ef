/*
 * Starts the voice on enable if playOnAwake_ is set and there is a clip, and stops it on disable.
 */
#include "platform/engine/audio_source.h"

namespace engine {

AudioSource::AudioSource(const AudioSource& other)
    : Component(other), voice_(other.voice_), playOnAwake_(other.playOnAwake_) {}

void AudioSource::OnEnable() {
    if (playOnAwake_ && voice_.Clip() != nullptr) {
        voice_.Play();
    }
}

void AudioSource::OnDisable() {
    voice_.Stop();
}

}  // namespace engine
