// A clip of PCM audio: interleaved 32-bit floats in [-1, 1]. Clips are made at
// run time (decoded from a baked file, synthesised, or cut out of another clip)
// and shared: every source that plays a clip holds a std::shared_ptr to it, so
// replacing a source's clip never frees audio that the mixer is still reading.
//
// Most clips hold their samples in memory. A streamed clip (FromStream) holds
// none: it knows its length and layout and opens decoders of its track, one for
// each source that plays it (the ring of clip_stream.h) and one for GetData, so
// a long piece of music costs a second of samples per playing source instead
// of all of them. Game code sees no difference: samples, rate, channels and
// GetData answer alike for both kinds.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/track_decoder.h"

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
    // A streamed clip of `samples` frames whose samples come from decoders that
    // `opener` makes. Null, with a log line, as for Create or without an opener.
    static std::shared_ptr<AudioClip> FromStream(std::string name, int samples, int channels,
                                                 int frequency, TrackOpener opener);

    const std::string& name() const { return name_; }
    int samples() const { return samples_; }  // frames
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }  // frames per second
    float length() const;                         // seconds

    // Copies data.size() values (interleaved, whole frames expected) starting at
    // frame `offsetSamples`. Values past the end of the clip read as silence.
    // Returns false (and copies nothing) for a negative or too-large offset.
    // A streamed clip decodes the range asked for (reading on from where the
    // last call ended costs no seek); if its file cannot be decoded the values
    // read as silence and the call returns false, with one log line.
    bool GetData(std::span<float> data, int offsetSamples) const;

    // Writes data.size() values starting at frame `offsetSamples`. Values that
    // would land past the end of the clip are dropped with a warning. Safe while
    // the clip is playing: the write is made under the mixer's lock, so the
    // mixer never reads a half-written block. A streamed clip cannot be
    // written: false, with a warning.
    bool SetData(std::span<const float> data, int offsetSamples);

    bool streamed() const { return static_cast<bool>(opener_); }
    // A new decoder of a streamed clip's track (null for a clip in memory, or
    // with the reason in *error).
    std::unique_ptr<TrackDecoder> OpenDecoder(std::string* error) const;

    // Direct read access for the mixer (frames * channels values); null and 0
    // for a streamed clip.
    const float* RawData() const { return data_.empty() ? nullptr : data_.data(); }
    std::size_t RawSize() const { return data_.size(); }

    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

  private:
    AudioClip(std::string name, int samples, int channels, int frequency);
    bool DecodeRange(std::span<float> data, int offset) const;

    std::string name_;
    int samples_ = 0;
    int channels_ = 1;
    int frequency_ = 44100;
    std::vector<float> data_;

    // Streamed clips only.
    TrackOpener opener_;
    mutable std::mutex readMutex_;  // GetData's decoder and where it stands
    mutable std::unique_ptr<TrackDecoder> reader_;
    mutable int readerNext_ = -1;
    mutable bool readFailureLogged_ = false;
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

}  // namespace engine
