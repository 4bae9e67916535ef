/*
 * Keeps one output timeline, counted in mixed frames, and sums the registered voices onto it.
 * Voices register on construction and unregister on destruction; the mixer holds plain pointers
 * and does not own them. Each Mix renders from the current frame count and then advances it, while
 * the clock is read back through the attached output. AwaitStreams belongs before a Mix of the
 * same frame count, since it checks the frames that block will read.
 */
#include "platform/audio/audio_mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/audio/audio_voice.h"
#include "platform/audio/stream_worker.h"
#include "platform/system/log.h"

namespace engine {

AudioMixer& AudioMixer::Instance() {
    static AudioMixer mixer;
    return mixer;
}

void AudioMixer::AttachOutput(AudioOutput* output) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Where each voice is heard on the old timeline, read before it goes.
    const double heard = HeardFrame();
    for (AudioVoice* voice : voices_) {
        voice->ResetTimelineLocked(heard);
    }
    output_ = output;
    // Rate and frame count must both be set before the second pass, which rebuilds each voice's
    // segment at frame 0 with a step computed from this rate.
    sampleRate_.store(output != nullptr ? output->SampleRate() : 44100, std::memory_order_relaxed);
    mixedFrames_.store(0, std::memory_order_release);
    for (AudioVoice* voice : voices_) {
        voice->RestartTimelineLocked();
    }
}

void AudioMixer::DetachOutput(AudioOutput* output) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An output that has already been replaced changes nothing here, so its late detach cannot
    // disconnect its successor.
    if (output_ == output) {
        output_ = nullptr;
    }
}

double AudioMixer::HeardFrame() const {
    const double mixed = static_cast<double>(MixedFrames());
    if (output_ == nullptr) {
        return mixed;
    }
    return std::clamp(output_->HeardFrame(), 0.0, mixed);
}

double AudioMixer::DspTime() const {
    return HeardFrame() / SampleRate();
}

std::int64_t AudioMixer::FrameOfTime(double dspTime) const {
    // Scheduling callers raise the result to the next mixed frame, so 0 means as soon as possible.
    if (!std::isfinite(dspTime) || dspTime <= 0.0) {
        return 0;
    }
    return std::llround(dspTime * SampleRate());
}

float AudioMixer::GainLocked(const AudioVoice& voice) const {
    // Master applies once: with master 0.5, Music 0.5 and voice volume 0.8 the gain is 0.2, but
    // 0.4 for a voice routed to Master itself.
    float gain = groupVolume_[static_cast<int>(AudioGroup::Master)] * voice.volume_;
    if (voice.group_ != AudioGroup::Master) {
        gain *= groupVolume_[static_cast<int>(voice.group_)];
    }
    return gain;
}

void AudioMixer::Mix(float* stereoOut, int frames) {
    if (frames <= 0) {
        return;
    }
    // Voices add to the buffer, so it must start at zero; with no voices the block is silence.
    std::fill(stereoOut, stereoOut + 2 * static_cast<std::ptrdiff_t>(frames), 0.0f);
    std::lock_guard<std::mutex> lock(mutex_);
    const std::int64_t from = mixedFrames_.load(std::memory_order_relaxed);
    for (AudioVoice* voice : voices_) {
        voice->MixLocked(stereoOut, from, frames, GainLocked(*voice));
    }
    // Advanced only after the loop, so every voice mixes the block from the same start frame.
    mixedFrames_.store(from + frames, std::memory_order_release);
}

bool AudioMixer::AwaitStreams(int frames, double timeoutSeconds) {
    if (frames <= 0) {
        return true;
    }
    // Once a wait has timed out, later ones are short until the streams catch
    // up again: a decoder that is stuck makes a headless run fail in seconds,
    // not in hours of ten-second frames.
    const double limit = streamsLate_ ? std::min(timeoutSeconds, 0.05) : timeoutSeconds;
    // Fixed once for the whole call, so partial progress does not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(limit));
    for (;;) {
        // Read before looking, so that a chunk decoded meanwhile ends the wait.
        const std::uint64_t seen = StreamWorker::Progress();
        bool ready = true;
        {
            // Scoped so that the mutex is free while waiting below.
            std::lock_guard<std::mutex> lock(mutex_);
            const std::int64_t from = mixedFrames_.load(std::memory_order_relaxed);
            for (AudioVoice* voice : voices_) {
                // The call stands left of && so every voice is asked even after one is not ready;
                // asking also points its stream at the frames it needs.
                ready = voice->StreamReadyLocked(from, frames, GainLocked(*voice)) && ready;
            }
        }
        if (ready) {
            streamsLate_ = false;
            return true;
        }
        if (!StreamWorker::WaitForProgress(seen, deadline)) {
            if (!streamsLate_) {
                streamsLate_ = true;
                LogWarning("Audio: streamed clips were not decoded within " +
                           std::to_string(static_cast<int>(timeoutSeconds)) +
                           " s; mixing without them until they catch up");
            }
            return false;
        }
    }
}

void AudioMixer::SetGroupVolume(AudioGroup group, float volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    // NaN would pass through clamp, so non-finite volumes become silence.
    groupVolume_[static_cast<int>(group)] =
        std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

float AudioMixer::GroupVolume(AudioGroup group) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return groupVolume_[static_cast<int>(group)];
}

std::size_t AudioMixer::VoiceCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return voices_.size();
}

void AudioMixer::Register(AudioVoice* voice) {
    std::lock_guard<std::mutex> lock(mutex_);
    voices_.push_back(voice);
}

void AudioMixer::Unregister(AudioVoice* voice) {
    // Waits for a running block to finish, so a voice being destroyed is no longer in use by Mix
    // afterwards.
    std::lock_guard<std::mutex> lock(mutex_);
    voices_.erase(std::remove(voices_.begin(), voices_.end(), voice), voices_.end());
}

}  // namespace engine
