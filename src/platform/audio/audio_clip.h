// A clip of PCM audio held in memory as interleaved 32-bit floats in [-1, 1].
// Clips are made at run time (decoded from a baked file, synthesised, or cut out
// of another clip) and shared: every source that plays a clip holds a
// std::shared_ptr to it, so replacing a source's clip never frees audio that the
// mixer is still reading.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

class AudioClip {
  public:
    // A silent clip of `samples` frames (one frame holds one value per channel).
    // Returns null, with a log line, for a negative length, a channel count
    // outside 1..8 or a frequency outside 1..384000.
    static std::shared_ptr<AudioClip> Create(std::string name, int samples, int channels,
                                             int frequency);
    // A clip that takes over `pcm` (interleaved, whole frames) without copying
    // it, so that decoding a long track needs its memory once, not twice. A
    // trailing partial frame is dropped. Null, with a log line, as for Create.
    static std::shared_ptr<AudioClip> FromPcm(std::string name, std::vector<float>&& pcm,
                                              int channels, int frequency);

    const std::string& name() const { return name_; }
    int samples() const { return samples_; }  // frames
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }  // frames per second
    float length() const;                         // seconds

    // Copies data.size() values (interleaved, whole frames expected) starting at
    // frame `offsetSamples`. Values past the end of the clip read as silence.
    // Returns false (and copies nothing) for a negative or too-large offset.
    bool GetData(std::span<float> data, int offsetSamples) const;

    // Writes data.size() values starting at frame `offsetSamples`. Values that
    // would land past the end of the clip are dropped with a warning. Safe while
    // the clip is playing: the write is made under the mixer's lock, so the
    // mixer never reads a half-written block.
    bool SetData(std::span<const float> data, int offsetSamples);

    // Direct read access for the mixer and decoders (frames * channels values).
    const float* RawData() const { return data_.data(); }
    std::size_t RawSize() const { return data_.size(); }

    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

  private:
    AudioClip(std::string name, int samples, int channels, int frequency);

    std::string name_;
    int samples_ = 0;
    int channels_ = 1;
    int frequency_ = 44100;
    std::vector<float> data_;
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

}  // namespace engine
