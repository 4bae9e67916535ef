#include "platform/audio/audio_voice.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/audio/audio_mixer.h"
#include "platform/audio/clip_stream.h"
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

// Mixes n output frames of one voice from clip position *base on, adding each
// to `out` (interleaved stereo) at `gain`; `frames(lap, i0, i1, &a, &b)` gives
// the two clip frames to interpolate between. Without kAudible only the
// position moves. Positions are computed as base + j * step rather than
// accumulated, so that they agree with what position queries compute from the
// same segment. On a loop's wrap *base and *lap (the stream frame of source
// frame 0) move by the clip's length. Returns the frame at which a clip that
// does not loop ran out, or n.
template <bool kAudible, class Frames>
int MixFrames(float* out, int n, double* base, double step, int length, bool loop, int channels,
              float gain, std::int64_t* lap, const Frames& frames) {
    double from = *base;
    std::int64_t at = *lap;
    int j = 0;
    for (; j < n; ++j) {
        double p = from + j * step;
        if (p >= length || p < 0.0) {
            if (!loop) {
                break;
            }
            const double wrapped = Wrap(p, length);
            at += p >= length ? length : -length;
            from += wrapped - p;
            p = wrapped;
        }
        if constexpr (kAudible) {
            const int i0 = static_cast<int>(p);
            const float frac = static_cast<float>(p - i0);
            int i1 = i0 + 1;
            if (i1 >= length) {
                i1 = loop ? 0 : i0;
            }
            const float* a = nullptr;
            const float* b = nullptr;
            frames(at, i0, i1, &a, &b);
            const float left = a[0] + (b[0] - a[0]) * frac;
            const float right = channels > 1 ? a[1] + (b[1] - a[1]) * frac : left;
            out[2 * j] += left * gain;
            out[2 * j + 1] += right * gain;
        }
    }
    *base = from;
    *lap = at;
    return j;
}

}  // namespace

AudioVoice::AudioVoice() : mixer_(&AudioMixer::Instance()) {
    mixer_->Register(this);
    Lock lock(mixer_->Mutex());
    RebaseLocked(mixer_->NextFrameLocked(), 0.0, false, true);
}

AudioVoice::AudioVoice(const AudioVoice& other) : mixer_(&AudioMixer::Instance()) {
    std::shared_ptr<ClipStream> stream = StreamFor(other.Clip());
    {
        Lock lock(mixer_->Mutex());
        clip_ = other.clip_;
        stream_ = clip_ && stream && stream->Clip() == clip_ ? std::move(stream) : nullptr;
        if (stream_) {
            stream_->SetLoop(other.loop_);
        }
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
    std::shared_ptr<ClipStream> oldStream;
    std::shared_ptr<ClipStream> stream = StreamFor(other.Clip());
    Lock lock(mixer_->Mutex());
    old = std::move(clip_);
    oldStream = std::move(stream_);
    clip_ = other.clip_;
    stream_ = clip_ && stream && stream->Clip() == clip_ ? std::move(stream) : nullptr;
    if (stream_) {
        stream_->SetLoop(other.loop_);
    }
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

std::shared_ptr<ClipStream> AudioVoice::StreamFor(const AudioClipPtr& clip) {
    return clip && clip->streamed() ? ClipStream::Open(clip) : nullptr;
}

void AudioVoice::PrefetchLocked(double position) {
    if (stream_ && clip_ && std::isfinite(position)) {
        stream_->Locate(static_cast<int>(std::floor(std::max(0.0, position))), loop_);
    }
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
    PrefetchLocked(handOverPosition_);
}

void AudioVoice::SetClip(AudioClipPtr clip) {
    // The same streamed clip again keeps its ring (set-ups that put the track
    // back on the source each time); any other gets a ring of its own.
    std::shared_ptr<ClipStream> stream;
    if (clip && clip->streamed() && clip != Clip()) {
        stream = ClipStream::Open(clip);
    }
    AudioClipPtr old;
    std::shared_ptr<ClipStream> oldStream;
    Lock lock(mixer_->Mutex());
    old = std::move(clip_);
    if (clip != old) {
        oldStream = std::move(stream_);
        stream_ = std::move(stream);
    }
    clip_ = std::move(clip);
    if (stream_) {
        stream_->SetLoop(loop_);
    }
    state_ = State::Stopped;
    scheduledStart_ = -1;
    scheduledEnd_ = -1;
    RebaseLocked(mixer_->NextFrameLocked(), 0.0, false, true);
    PrefetchLocked(0.0);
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
    PrefetchLocked(position);
}

void AudioVoice::Stop() {
    Lock lock(mixer_->Mutex());
    state_ = State::Stopped;
    scheduledStart_ = -1;
    scheduledEnd_ = -1;
    RebaseLocked(mixer_->NextFrameLocked(), 0.0, false, true);
    PrefetchLocked(0.0);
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
    PrefetchLocked(position);
}

void AudioVoice::UnPause() {
    Lock lock(mixer_->Mutex());
    if (state_ != State::Paused) {
        return;
    }
    const double position = PositionAtLocked(mixer_->HeardFrame());
    state_ = State::Playing;
    RebaseLocked(mixer_->NextFrameLocked(), position, true, true);
    PrefetchLocked(position);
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
    PrefetchLocked(position);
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
    PrefetchLocked(clamped);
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
    PrefetchLocked(position);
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
    if (stream_) {
        stream_->SetLoop(loop);
    }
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

bool AudioVoice::PlanLocked(std::int64_t from, int count, Block* block) const {
    if (!clip_ || clip_->samples() == 0) {
        return false;
    }
    const std::int64_t end = from + count;
    const int length = clip_->samples();
    if (state_ == State::Scheduled) {
        // As MixLocked will start it: a new segment at the start frame, from
        // the position held until then.
        block->begin = std::max(scheduledStart_, from);
        if (block->begin >= end) {
            return false;
        }
        block->base = PositionAtLocked(static_cast<double>(block->begin));
        block->step = StepLocked();
        block->loop = loop_;
    } else if (state_ == State::Playing) {
        const Segment& seg = history_[(historyStart_ + historyCount_ - 1) % kHistory];
        block->begin = std::max(from, seg.frame);
        block->base = seg.position + static_cast<double>(block->begin - seg.frame) * seg.step;
        block->step = seg.step;
        block->loop = seg.loop;
    } else {
        return false;
    }
    if (block->loop) {
        block->base = Wrap(block->base, length);
    }
    block->stopAt = end;
    block->endReached = false;
    if (scheduledEnd_ >= 0 && scheduledEnd_ < end) {
        block->stopAt = std::max(scheduledEnd_, block->begin);
        block->endReached = true;
    }
    return true;
}

bool AudioVoice::StreamSpanLocked(const Block& block, std::int64_t* lap, std::int64_t* first,
                                  std::int64_t* last) {
    const int length = clip_->samples();
    const int n = static_cast<int>(block.stopAt - block.begin);
    if (n <= 0 || (!block.loop && (block.base >= length || block.base < 0.0))) {
        return false;  // nothing is read: the voice stops on the block's first frame
    }
    const int frame = std::clamp(static_cast<int>(block.base), 0, length - 1);
    *lap = stream_->Locate(frame, block.loop) - frame;
    *first = *lap + frame;
    // The last position read and its interpolation partner, one frame to spare
    // for rounding. Stream frames run on across a loop's wrap.
    const double end = std::floor(block.base + (n - 1) * block.step);
    *last = *lap + static_cast<std::int64_t>(std::max(end, block.base)) + 2;
    if (!block.loop) {
        *last = std::min(*last, *lap + length - 1);
    }
    return true;
}

bool AudioVoice::StreamReadyLocked(std::int64_t from, int count, float gain) {
    Block block;
    if (!stream_ || !PlanLocked(from, count, &block)) {
        return true;
    }
    if (gain == 0.0f) {
        // Reads nothing, but keeps the ring pointed at where it plays.
        std::int64_t lap = 0;
        std::int64_t first = 0;
        std::int64_t last = 0;
        StreamSpanLocked(block, &lap, &first, &last);
        return true;
    }
    std::int64_t lap = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;
    if (!StreamSpanLocked(block, &lap, &first, &last)) {
        return true;
    }
    // A block wider than the ring can never be ready (it plays as silence).
    if (last - first >= ClipStream::kCapacity - ClipStream::kKeepBehind) {
        return true;
    }
    return stream_->Holds(first, last);
}

void AudioVoice::MixLocked(float* out, std::int64_t from, int count, float gain) {
    if (!clip_ || clip_->samples() == 0) {
        return;
    }
    const std::int64_t end = from + count;
    if (state_ == State::Scheduled) {
        const std::int64_t start = std::max(scheduledStart_, from);
        if (start >= end) {
            return;
        }
        state_ = State::Playing;
        scheduledStart_ = -1;
        PushSegmentLocked(start, PositionAtLocked(static_cast<double>(start)), true);
    }
    Block block;
    if (!PlanLocked(from, count, &block)) {
        return;
    }
    const std::int64_t begin = block.begin;
    const int length = clip_->samples();
    const int channels = clip_->channels();
    const double step = block.step;
    const bool loop = block.loop;
    double base = block.base;
    const int n = static_cast<int>(block.stopAt - begin);
    float* o = out + 2 * (begin - from);

    // Where the frames come from: the clip's memory, or for a streamed clip the
    // ring, addressed in stream frames from `lap` (source frame 0 of the lap
    // being read). Frames not decoded yet make the block silent; the position
    // moves on all the same. A voice at no volume reads nothing at all.
    const float* data = clip_->RawData();
    std::int64_t lap = 0;
    bool audible = gain != 0.0f && (stream_ || data != nullptr);
    if (stream_) {
        std::int64_t first = 0;
        std::int64_t last = 0;
        if (StreamSpanLocked(block, &lap, &first, &last) && audible) {
            audible = stream_->Holds(first, last);
            if (!audible) {
                stream_->CountUnderrun();
            }
        }
    }

    int played = n;
    if (!audible) {
        played = MixFrames<false>(o, n, &base, step, length, loop, channels, gain, &lap,
                                  [](std::int64_t, int, int, const float**, const float**) {});
    } else if (stream_) {
        const ClipStream& ring = *stream_;
        // The loop's wrap continues the stream: frame 0 of the next lap
        // follows the last frame of this one.
        played = MixFrames<true>(
            o, n, &base, step, length, loop, channels, gain, &lap,
            [&ring](std::int64_t at, int i0, int i1, const float** a, const float** b) {
                *a = ring.FrameAt(at + i0);
                *b = i1 == i0 ? *a : ring.FrameAt(at + i0 + 1);
            });
    } else {
        played = MixFrames<true>(
            o, n, &base, step, length, loop, channels, gain, &lap,
            [data, channels](std::int64_t, int i0, int i1, const float** a, const float** b) {
                *a = data + static_cast<std::ptrdiff_t>(i0) * channels;
                *b = data + static_cast<std::ptrdiff_t>(i1) * channels;
            });
    }
    if (played < n) {
        // The clip ran out: the voice stops and rewinds on this frame.
        state_ = State::Stopped;
        scheduledEnd_ = -1;
        PushSegmentLocked(begin + played, 0.0, false);
        PrefetchLocked(0.0);
        return;
    }
    if (stream_ && n > 0) {
        const double next = base + n * step;
        stream_->Advance(lap, lap + static_cast<std::int64_t>(std::floor(std::max(0.0, next))));
    }
    if (block.endReached) {
        state_ = State::Stopped;
        scheduledEnd_ = -1;
        PushSegmentLocked(block.stopAt, 0.0, false);
        PrefetchLocked(0.0);
    }
}

}  // namespace engine
