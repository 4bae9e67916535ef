/*
 * Makes audio clips and reads and writes their samples. The factories all go through Create for
 * the check of the layout, then either keep the samples in data_ or store an opener, and the
 * presence of that opener decides how a clip behaves from then on. GetData checks the offset, then
 * copies from data_ or passes to DecodeRange, which keeps one decoder open between calls under
 * readMutex_. SetData works on clips in memory and copies under the mixer's lock.
 */
#include "platform/audio/audio_clip.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "platform/audio/audio_mixer.h"
#include "platform/system/log.h"

namespace engine {

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int samples, int channels,
                                             int frequency) {
    // Checked before the constructor runs, because it casts samples to an unsigned size and a
    // negative length would become a huge allocation.
    if (samples < 0 || channels < 1 || channels > 8 || frequency < 1 || frequency > 384000) {
        LogError("AudioClip.Create: invalid clip \"" + name + "\" (samples " +
                 std::to_string(samples) + ", channels " + std::to_string(channels) +
                 ", frequency " + std::to_string(frequency) + ")");
        return nullptr;
    }
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<AudioClip>(new AudioClip(std::move(name), samples, channels, frequency));
}

std::shared_ptr<AudioClip> AudioClip::FromPcm(std::string name, std::vector<float>&& pcm,
                                              int channels, int frequency) {
    // The test only avoids a division by zero; Create refuses such a channel count below.
    const std::size_t frames = channels > 0 ? pcm.size() / static_cast<std::size_t>(channels) : 0;
    if (frames > static_cast<std::size_t>(INT32_MAX)) {
        LogError("AudioClip.FromPcm: clip \"" + name + "\" is too long");
        return nullptr;
    }
    // Created with no samples so that no silent buffer is allocated just to be replaced by pcm.
    std::shared_ptr<AudioClip> clip = Create(std::move(name), 0, channels, frequency);
    if (!clip)
        return nullptr;
    // Keeps data_.size() equal to samples_ x channels_, which GetData and SetData rely on: 7
    // stereo values become 3 frames, 6 values.
    pcm.resize(frames * static_cast<std::size_t>(channels));
    clip->data_ = std::move(pcm);
    clip->samples_ = static_cast<int>(frames);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromStream(std::string name, int samples, int channels,
                                                 int frequency, TrackOpener opener) {
    if (!opener) {
        LogError("AudioClip.FromStream: clip \"" + name + "\" has nothing to decode it");
        return nullptr;
    }
    // The normal path below passes a length of 0, which would slip past Create's check, so a
    // negative one is handed over here to be refused.
    if (samples < 0) {
        return Create(std::move(name), samples, channels, frequency);  // logs the error
    }
    std::shared_ptr<AudioClip> clip = Create(std::move(name), 0, channels, frequency);
    if (!clip) {
        return nullptr;
    }
    clip->samples_ = samples;
    clip->opener_ = std::move(opener);
    return clip;
}

AudioClip::AudioClip(std::string name, int samples, int channels, int frequency)
    : name_(std::move(name)),
      samples_(samples),
      channels_(channels),
      frequency_(frequency),
      data_(static_cast<std::size_t>(samples) * static_cast<std::size_t>(channels), 0.0f) {}

// Divided in double, since a float holds whole numbers exactly only up to 16777216, about 380
// seconds at 44100 Hz.
float AudioClip::length() const {
    return static_cast<float>(static_cast<double>(samples_) / frequency_);
}

// error must point to a string: it is written without a test for null.
std::unique_ptr<TrackDecoder> AudioClip::OpenDecoder(std::string* error) const {
    if (!opener_) {
        *error = "the clip is not streamed";
        return nullptr;
    }
    return opener_(error);
}

bool AudioClip::GetData(std::span<float> data, int offsetSamples) const {
    // An offset equal to the length is accepted and reads as silence.
    if (offsetSamples < 0 || offsetSamples > samples_) {
        LogWarning("AudioClip.GetData: offset " + std::to_string(offsetSamples) +
                   " outside clip \"" + name_ + "\" of " + std::to_string(samples_) + " samples");
        return false;
    }
    if (streamed()) {
        return DecodeRange(data, offsetSamples);
    }
    const std::size_t begin = static_cast<std::size_t>(offsetSamples) * channels_;
    const std::size_t available = data_.size() - begin;
    const std::size_t n = std::min(available, data.size());
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(begin), n, data.begin());
    std::fill(data.begin() + static_cast<std::ptrdiff_t>(n), data.end(), 0.0f);
    return true;
}

bool AudioClip::DecodeRange(std::span<float> data, int offset) const {
    std::lock_guard<std::mutex> lock(readMutex_);
    const std::size_t channels = static_cast<std::size_t>(channels_);
    // Whole frames are decoded straight into the caller's buffer; a trailing
    // part of a frame goes through one frame of scratch.
    const std::size_t available = static_cast<std::size_t>(samples_ - offset);
    const std::size_t whole = std::min(data.size() / channels, available);
    // 7 values of a stereo clip are 3 whole frames and one partial. Near the end, where no further
    // frame exists, the rest is silence and not a failure.
    const bool partial = whole < available && data.size() % channels != 0;
    const std::size_t frames = whole + (partial ? 1 : 0);
    std::size_t got = 0;
    std::string error;
    if (frames > 0) {
        if (!reader_) {
            reader_ = opener_(&error);
            readerNext_ = 0;
        }
        // A fresh decoder counts as standing at frame 0, so reading from the start, or on from the
        // last call, needs no seek. After a failed seek the decoder is dropped and the next call
        // opens a new one.
        if (reader_ && readerNext_ != offset && !reader_->Seek(offset)) {
            error = "can't seek to frame " + std::to_string(offset);
            reader_.reset();
        }
        if (reader_) {
            readerNext_ = offset;
            // Read may deliver fewer frames than asked for, so it is called until the range is
            // full or it returns nothing. The cap on each request keeps the count within an int.
            while (got < whole) {
                const int n =
                    reader_->Read(data.data() + got * channels,
                                  static_cast<int>(std::min<std::size_t>(whole - got, 1 << 20)));
                if (n <= 0) {
                    break;
                }
                got += static_cast<std::size_t>(n);
            }
            if (partial && got == whole) {
                // Eight values are enough because Create allows no more than 8 channels.
                float frame[8] = {};
                if (reader_->Read(frame, 1) == 1) {
                    std::copy_n(frame, data.size() % channels,
                                data.begin() + static_cast<std::ptrdiff_t>(whole * channels));
                    ++got;
                }
            }
            // A partial frame counts in full, as the decoder has consumed it: after 7 stereo
            // values from frame 0 the next frame is 4, and a call for frame 3 has to seek.
            readerNext_ += static_cast<int>(got);
            if (got < frames) {
                error = "the data ends at frame " + std::to_string(offset + static_cast<int>(got));
                // Where a decoder stands after a failed read is unknown.
                reader_.reset();
            }
        }
    }
    // got x channels can exceed the buffer when the last frame was partial: 4 stereo frames are 8
    // values for a buffer of 7.
    const std::size_t filled = std::min(data.size(), got * channels);
    std::fill(data.begin() + static_cast<std::ptrdiff_t>(filled), data.end(), 0.0f);
    if (!error.empty()) {
        // Logged once per clip, so that repeated reads of a broken track do not flood the log;
        // each failing call still returns false.
        if (!readFailureLogged_) {
            readFailureLogged_ = true;
            LogError("Error: can't decode sound '" + name_ + "': " + error);
        }
        return false;
    }
    return true;
}

bool AudioClip::SetData(std::span<const float> data, int offsetSamples) {
    if (streamed()) {
        LogWarning("AudioClip.SetData: clip \"" + name_ +
                   "\" is streamed from its file; its samples cannot be written");
        return false;
    }
    if (offsetSamples < 0 || offsetSamples > samples_) {
        LogWarning("AudioClip.SetData: offset " + std::to_string(offsetSamples) +
                   " outside clip \"" + name_ + "\" of " + std::to_string(samples_) + " samples");
        return false;
    }
    const std::size_t begin = static_cast<std::size_t>(offsetSamples) * channels_;
    const std::size_t room = data_.size() - begin;
    // With 10 stereo frames and offset 8 there is room for 4 values, so of 6 given the last 2 are
    // dropped.
    const std::size_t n = std::min(room, data.size());
    if (n < data.size()) {
        LogWarning("AudioClip.SetData: " + std::to_string(data.size() - n) +
                   " values past the end of clip \"" + name_ + "\" dropped");
    }
    // Taken only for the copy, so the checks and warnings above do not hold up the mixer.
    std::lock_guard<std::mutex> lock(AudioMixer::Instance().Mutex());
    std::copy_n(data.begin(), n, data_.begin() + static_cast<std::ptrdiff_t>(begin));
    return true;
}

}  // namespace engine
