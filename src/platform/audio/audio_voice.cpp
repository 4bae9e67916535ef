#include "platform/audio/audio_voice.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/audio/audio_mixer.h"
#include "platform/system/log.h"

namespace engine {

namespace {

using Lock = std::lock_guard<std::mutex>;

double Wrap(double position, int length) {
    double p = std::fmod(position, static_cast<double>(length));
    if (p < 0.0) {
        p += length;
    }
    return p;
}

}  // namespace

AudioVoice::AudioVoice() : mixer_(&AudioMixer::Instance()) {
    mixer_->Register(this);
    Lock lock(mixer_->Mutex());
    RebaseLocked(mixer_->NextFrameLocked(), 0.0, false, true);
}

AudioVoice::AudioVoice(const AudioVoice& other) : mixer_(&AudioMixer::Instance()) {
    {
        Lock lock(mixer_->Mutex());
        clip_ = other.clip_;
        loop_ = other.loop_;
        pitch_ = other.pitch_;
        volume_ = other.volume_;
        group_ = other.group_;
        RebaseLocked(mixer_->NextFrameLocked(), 0.0, false, true);
    }
    mixer_->Register(this);
}

AudioVoice& AudioVoice::operator=(const AudioVoice& other) {
    if (this == &other) {
        return *this;
    }
    AudioClipPtr old;
    Lock lock(mixer_->Mutex());
    old = std::move(clip_);
    clip_ = other.clip_;
    loop_ = other.loop_;
    pitch_ = other.pitch_;
    volume_ = other.volume_;
    group_ = other.group_;
    state_ = State::Stopped;
    scheduledStart_ = -1;
    scheduledEnd_ = -1;
    RebaseLocked(mixer_->NextFrameLocked(), 0.0, false, true);
    return *this;
}

AudioVoice::~AudioVoice() {
    mixer_->Unregister(this);
}

int AudioVoice::ClipLength() const {
    return clip_ ? clip_->samples() : 0;
}

double AudioVoice::StepLocked() const {
    if (!clip_) {
        return 0.0;
    }
    return static_cast<double>(pitch_) * clip_->frequency() / mixer_->SampleRate();
}

const AudioVoice::Segment* AudioVoice::SegmentAtLocked(double frame) const {
    if (historyCount_ == 0) {
        return nullptr;
    }
    for (int i = historyCount_ - 1; i >= 0; --i) {
        const Segment& s = history_[(historyStart_ + i) % kHistory];
        if (static_cast<double>(s.frame) <= frame) {
            return &s;
        }
    }
    // The heard frame lies before every recorded change (a change made on the
    // main thread is recorded at the next mixed frame): report that change as
    // already in force, so a seek or a play reads back at once.
    return &history_[historyStart_];
}

double AudioVoice::PositionAtLocked(double frame) const {
    const Segment* s = SegmentAtLocked(frame);
    if (s == nullptr) {
        return 0.0;
    }
    double p = s->position;
    if (s->playing && frame > static_cast<double>(s->frame)) {
        p += (frame - static_cast<double>(s->frame)) * s->step;
    }
    if (s->length <= 0) {
        return 0.0;
    }
    if (s->loop) {
        return Wrap(p, s->length);
    }
    return std::clamp(p, 0.0, static_cast<double>(s->length));
}

void AudioVoice::PushSegmentLocked(std::int64_t frame, double position, bool playing) {
    Segment s;
    s.frame = frame;
    s.position = position;
    s.playing = playing;
    s.step = playing ? StepLocked() : 0.0;
    s.loop = loop_;
    s.length = ClipLength();
    if (historyCount_ > 0) {
        Segment& newest = history_[(historyStart_ + historyCount_ - 1) % kHistory];
        if (newest.frame == frame) {
            newest = s;
            return;
        }
    }
    if (historyCount_ == kHistory) {
        historyStart_ = (historyStart_ + 1) % kHistory;
        --historyCount_;
    }
    history_[(historyStart_ + historyCount_) % kHistory] = s;
    ++historyCount_;
}

void AudioVoice::RebaseLocked(std::int64_t frame, double position, bool playing,
                              bool clearHistory) {
    if (clearHistory) {
        historyStart_ = 0;
        historyCount_ = 0;
    }
    PushSegmentLocked(frame, position, playing);
}

void AudioVoice::ResetTimelineLocked(double heardFrame) {
    // Called by the mixer when a new output is about to start the timeline
    // again at 0. The position is the one heard now (the newest segment's start
    // would send a playing voice back to where it last changed).
    handOverPosition_ = PositionAtLocked(heardFrame);
    if (state_ == State::Scheduled) {
        state_ = State::Stopped;
    }
    scheduledStart_ = -1;
    scheduledEnd_ = -1;
}

void AudioVoice::RestartTimelineLocked() {
    // The step depends on the new output's rate, hence a second call after the
    // mixer has taken it.
    RebaseLocked(0, handOverPosition_, state_ == State::Playing, true);
}

void AudioVoice::SetClip(AudioClipPtr clip) {
    AudioClipPtr old;
    Lock lock(mixer_->Mutex());
    old = std::move(clip_);
    clip_ = std::move(clip);
    state_ = State::Stopped;
    scheduledStart_ = -1;
    scheduledEnd_ = -1;
    RebaseLocked(mixer_->NextFrameLocked(), 0.0, false, true);
}

AudioClipPtr AudioVoice::Clip() const {
    Lock lock(mixer_->Mutex());
    return clip_;
}

void AudioVoice::Play() {
    Lock lock(mixer_->Mutex());
    if (!clip_) {
        LogWarning("AudioSource.Play: no clip to play");
        return;
    }
    const double position = state_ == State::Playing ? 0.0 : PositionAtLocked(mixer_->HeardFrame());
    state_ = State::Playing;
    scheduledStart_ = -1;
    scheduledEnd_ = -1;
    RebaseLocked(mixer_->NextFrameLocked(), position, true, true);
}

void AudioVoice::Stop() {
    Lock lock(mixer_->Mutex());
    state_ = State::Stopped;
    scheduledStart_ = -1;
    scheduledEnd_ = -1;
    RebaseLocked(mixer_->NextFrameLocked(), 0.0, false, true);
}

void AudioVoice::Pause() {
    Lock lock(mixer_->Mutex());
    if (state_ != State::Playing && state_ != State::Scheduled) {
        return;
    }
    // Resume from what was heard, so audio mixed ahead but not yet heard is
    // played again rather than skipped.
    const double position = PositionAtLocked(mixer_->HeardFrame());
    state_ = State::Paused;
    scheduledStart_ = -1;
    RebaseLocked(mixer_->NextFrameLocked(), position, false, true);
}

void AudioVoice::UnPause() {
    Lock lock(mixer_->Mutex());
    if (state_ != State::Paused) {
        return;
    }
    const double position = PositionAtLocked(mixer_->HeardFrame());
    state_ = State::Playing;
    RebaseLocked(mixer_->NextFrameLocked(), position, true, true);
}

void AudioVoice::PlayScheduled(double dspTime) {
    Lock lock(mixer_->Mutex());
    if (!clip_) {
        LogWarning("AudioSource.PlayScheduled: no clip to play");
        return;
    }
    const double position = state_ == State::Playing ? 0.0 : PositionAtLocked(mixer_->HeardFrame());
    state_ = State::Scheduled;
    scheduledStart_ = std::max(mixer_->FrameOfTime(dspTime), mixer_->NextFrameLocked());
    scheduledEnd_ = -1;
    RebaseLocked(mixer_->NextFrameLocked(), position, false, true);
}

void AudioVoice::SetScheduledEndTime(double dspTime) {
    Lock lock(mixer_->Mutex());
    if (state_ == State::Stopped) {
        return;
    }
    scheduledEnd_ = std::max(mixer_->FrameOfTime(dspTime), mixer_->NextFrameLocked());
}

bool AudioVoice::IsPlaying() const {
    Lock lock(mixer_->Mutex());
    const Segment* s = SegmentAtLocked(mixer_->HeardFrame());
    return s != nullptr && s->playing;
}

int AudioVoice::TimeSamples() const {
    Lock lock(mixer_->Mutex());
    return static_cast<int>(std::floor(PositionAtLocked(mixer_->HeardFrame())));
}

double AudioVoice::ExactPosition() const {
    Lock lock(mixer_->Mutex());
    return PositionAtLocked(mixer_->HeardFrame());
}

void AudioVoice::SetTimeSamples(int samples) {
    Lock lock(mixer_->Mutex());
    const int length = ClipLength();
    const int clamped = std::clamp(samples, 0, std::max(0, length - 1));
    RebaseLocked(mixer_->NextFrameLocked(), clamped, state_ == State::Playing, true);
}

float AudioVoice::Time() const {
    Lock lock(mixer_->Mutex());
    if (!clip_) {
        return 0.0f;
    }
    return static_cast<float>(PositionAtLocked(mixer_->HeardFrame()) / clip_->frequency());
}

void AudioVoice::SetTime(float seconds) {
    Lock lock(mixer_->Mutex());
    if (!clip_ || !std::isfinite(seconds)) {
        return;
    }
    const double length = ClipLength();
    const double position = std::clamp(static_cast<double>(seconds) * clip_->frequency(), 0.0,
                                       std::max(0.0, length - 1.0));
    RebaseLocked(mixer_->NextFrameLocked(), position, state_ == State::Playing, true);
}

bool AudioVoice::Loop() const {
    Lock lock(mixer_->Mutex());
    return loop_;
}

void AudioVoice::SetLoop(bool loop) {
    Lock lock(mixer_->Mutex());
    if (loop_ == loop) {
        return;
    }
    const std::int64_t next = mixer_->NextFrameLocked();
    const double position = PositionAtLocked(static_cast<double>(next));
    loop_ = loop;
    PushSegmentLocked(next, position, state_ == State::Playing);
}

float AudioVoice::Pitch() const {
    Lock lock(mixer_->Mutex());
    return pitch_;
}

void AudioVoice::SetPitch(float pitch) {
    Lock lock(mixer_->Mutex());
    if (!std::isfinite(pitch) || pitch == pitch_) {
        return;
    }
    // The motion up to the next mixed frame keeps the old speed; from there on
    // the new one applies, so the position stays continuous.
    const std::int64_t next = mixer_->NextFrameLocked();
    const double position = PositionAtLocked(static_cast<double>(next));
    pitch_ = pitch;
    PushSegmentLocked(next, position, state_ == State::Playing);
}

float AudioVoice::Volume() const {
    Lock lock(mixer_->Mutex());
    return volume_;
}

void AudioVoice::SetVolume(float volume) {
    Lock lock(mixer_->Mutex());
    volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

AudioGroup AudioVoice::Group() const {
    Lock lock(mixer_->Mutex());
    return group_;
}

void AudioVoice::SetGroup(AudioGroup group) {
    Lock lock(mixer_->Mutex());
    group_ = group;
}

void AudioVoice::MixLocked(float* out, std::int64_t from, int count, float gain) {
    if (!clip_ || clip_->samples() == 0) {
        return;
    }
    const std::int64_t end = from + count;
    std::int64_t begin = from;
    if (state_ == State::Scheduled) {
        const std::int64_t start = std::max(scheduledStart_, from);
        if (start >= end) {
            return;
        }
        begin = start;
        state_ = State::Playing;
        scheduledStart_ = -1;
        PushSegmentLocked(begin, PositionAtLocked(static_cast<double>(begin)), true);
    }
    if (state_ != State::Playing) {
        return;
    }
    std::int64_t stopAt = end;
    bool endReached = false;
    if (scheduledEnd_ >= 0 && scheduledEnd_ < end) {
        stopAt = std::max(scheduledEnd_, begin);
        endReached = true;
    }

    const Segment& seg = history_[(historyStart_ + historyCount_ - 1) % kHistory];
    const int length = clip_->samples();
    const int channels = clip_->channels();
    const float* data = clip_->RawData();
    const double step = seg.step;
    double base = seg.position + static_cast<double>(begin - seg.frame) * step;
    if (seg.loop) {
        base = Wrap(base, length);
    }
    const int n = static_cast<int>(stopAt - begin);
    float* o = out + 2 * (begin - from);
    // Positions are computed as base + j * step rather than accumulated, so that
    // they agree with what position queries compute from the same segment.
    for (int j = 0; j < n; ++j) {
        double p = base + j * step;
        if (p >= length || p < 0.0) {
            if (!seg.loop) {
                // The clip ran out: the voice stops and rewinds on this frame.
                state_ = State::Stopped;
                scheduledEnd_ = -1;
                PushSegmentLocked(begin + j, 0.0, false);
                return;
            }
            const double wrapped = Wrap(p, length);
            base += wrapped - p;
            p = wrapped;
        }
        const int i0 = static_cast<int>(p);
        const float frac = static_cast<float>(p - i0);
        int i1 = i0 + 1;
        if (i1 >= length) {
            i1 = seg.loop ? 0 : i0;
        }
        const float* a = data + static_cast<std::ptrdiff_t>(i0) * channels;
        const float* b = data + static_cast<std::ptrdiff_t>(i1) * channels;
        const float left = a[0] + (b[0] - a[0]) * frac;
        const float right = channels > 1 ? a[1] + (b[1] - a[1]) * frac : left;
        o[2 * j] += left * gain;
        o[2 * j + 1] += right * gain;
    }
    if (endReached) {
        state_ = State::Stopped;
        scheduledEnd_ = -1;
        PushSegmentLocked(stopAt, 0.0, false);
    }
}

}  // namespace engine
