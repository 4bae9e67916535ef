#include "platform/audio/audio_clip.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "platform/audio/audio_mixer.h"
#include "platform/system/log.h"

namespace engine {

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int samples, int channels,
                                             int frequency) {
    if (samples < 0 || channels < 1 || channels > 8 || frequency < 1 || frequency > 384000) {
        LogError("AudioClip.Create: invalid clip \"" + name + "\" (samples " +
                 std::to_string(samples) + ", channels " + std::to_string(channels) +
                 ", frequency " + std::to_string(frequency) + ")");
        return nullptr;
    }
    return std::shared_ptr<AudioClip>(new AudioClip(std::move(name), samples, channels, frequency));
}

std::shared_ptr<AudioClip> AudioClip::FromPcm(std::string name, std::vector<float>&& pcm,
                                              int channels, int frequency) {
    const std::size_t frames = channels > 0 ? pcm.size() / static_cast<std::size_t>(channels) : 0;
    if (frames > static_cast<std::size_t>(INT32_MAX)) {
        LogError("AudioClip.FromPcm: clip \"" + name + "\" is too long");
        return nullptr;
    }
    std::shared_ptr<AudioClip> clip = Create(std::move(name), 0, channels, frequency);
    if (!clip) return nullptr;
    pcm.resize(frames * static_cast<std::size_t>(channels));
    clip->data_ = std::move(pcm);
    clip->samples_ = static_cast<int>(frames);
    return clip;
}

AudioClip::AudioClip(std::string name, int samples, int channels, int frequency)
    : name_(std::move(name)),
      samples_(samples),
      channels_(channels),
      frequency_(frequency),
      data_(static_cast<std::size_t>(samples) * static_cast<std::size_t>(channels), 0.0f) {}

float AudioClip::length() const {
    return static_cast<float>(static_cast<double>(samples_) / frequency_);
}

bool AudioClip::GetData(std::span<float> data, int offsetSamples) const {
    if (offsetSamples < 0 || offsetSamples > samples_) {
        LogWarning("AudioClip.GetData: offset " + std::to_string(offsetSamples) +
                   " outside clip \"" + name_ + "\" of " + std::to_string(samples_) + " samples");
        return false;
    }
    const std::size_t begin = static_cast<std::size_t>(offsetSamples) * channels_;
    const std::size_t available = data_.size() - begin;
    const std::size_t n = std::min(available, data.size());
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(begin), n, data.begin());
    std::fill(data.begin() + static_cast<std::ptrdiff_t>(n), data.end(), 0.0f);
    return true;
}

bool AudioClip::SetData(std::span<const float> data, int offsetSamples) {
    if (offsetSamples < 0 || offsetSamples > samples_) {
        LogWarning("AudioClip.SetData: offset " + std::to_string(offsetSamples) +
                   " outside clip \"" + name_ + "\" of " + std::to_string(samples_) + " samples");
        return false;
    }
    const std::size_t begin = static_cast<std::size_t>(offsetSamples) * channels_;
    const std::size_t room = data_.size() - begin;
    const std::size_t n = std::min(room, data.size());
    if (n < data.size()) {
        LogWarning("AudioClip.SetData: " + std::to_string(data.size() - n) +
                   " values past the end of clip \"" + name_ + "\" dropped");
    }
    std::lock_guard<std::mutex> lock(AudioMixer::Instance().Mutex());
    std::copy_n(data.begin(), n, data_.begin() + static_cast<std::ptrdiff_t>(begin));
    return true;
}

}  // namespace engine
