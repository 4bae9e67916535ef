// Playback control of the current music: play, stop, seek, scheduled section changes
// and sounds played on the grid.
#include <cmath>

#include "music/music.h"
#include "platform/audio/audio_clock.h"
#include "platform/engine/object.h"
#include "platform/system/log.h"

namespace {

void WarnNoSection(std::string_view name) {
    engine::LogWarning("Can't find section name: " + std::string(name));
}

}  // namespace

Music* Music::Current() {
    return Current_.Get();
}

int Music::LiveMusicCount() {
    int count = 0;
    for (const engine::Handle<Music>& music : MusicList_) {
        if (music) {
            ++count;
        }
    }
    return count;
}

void Music::Play(std::string_view musicName, std::string_view sectionName) {
    Music* music = nullptr;
    for (const engine::Handle<Music>& candidate : MusicList_) {
        Music* live = candidate.Get();
        if (live != nullptr && live->Owner()->Name() == musicName) {
            music = live;
            break;
        }
    }
    if (music == nullptr) {
        // Nothing to start: the current music keeps playing (or not) as it was.
        engine::LogWarning("Can't find music name: " + std::string(musicName));
        return;
    }

    if (Current_ && IsPlaying()) {
        Current_->StopPlayback();
    }
    Current_ = music;
    music->Initialize();

    if (!sectionName.empty()) {
        if (music->CreateSectionClips) {
            const int index = music->FindSection(sectionName);
            if (index < 0) {
                WarnNoSection(sectionName);
            } else if (static_cast<size_t>(index) < music->sectionSources_.size()) {
                music->sectionIndex_ = index;
                music->musicSource_ = music->sectionSources_[static_cast<size_t>(index)];
                music->OnSectionChanged();
            }
        } else {
            music->SeekToSectionNamed(sectionName);
        }
    }

    if (engine::AudioSource* source = music->musicSource_.Get()) {
        source->Play();
        // A section that flows into the next one needs its hand-over booked as soon as
        // it plays; OnSectionChanged could not do it before the source started.
        music->ScheduleThroughSection();
    }
}

void Music::StopPlayback() {
    if (engine::AudioSource* source = musicSource_.Get()) {
        source->Stop();
    }
    if (isTransitioning_) {
        for (const engine::Handle<engine::AudioSource>& sectionSource : sectionSources_) {
            if (engine::AudioSource* s = sectionSource.Get()) {
                s->Stop();
            }
        }
        isTransitioning_ = false;
    }
}

void Music::Stop() {
    if (Music* music = Current_.Get()) {
        music->StopPlayback();
    }
}

void Music::Pause() {
    if (engine::AudioSource* source = CurrentSource()) {
        source->Pause();
    }
}

void Music::Resume() {
    if (engine::AudioSource* source = CurrentSource()) {
        source->UnPause();
    }
}

void Music::SeekTo(const Timing& timing) {
    engine::AudioSource* source = musicSource_.Get();
    if (source == nullptr || sections_.empty()) {
        return;
    }
    const Section& target = sections_[static_cast<size_t>(SectionContainingBar(timing.Bar))];
    const int64_t units =
        int64_t{timing.GetMusicalTime(target)} - int64_t{target.StartBar} * target.UnitPerBar;
    // Unit length x units x rate. The units are counted under the target section's grid,
    // so they are measured with its unit length too: with the current section's, a seek
    // into a section of another tempo would land at a different bar than the one asked
    // for. Within one section (or between sections of one tempo) the two are the same.
    // The next update moves the section index if need be. The unit length is
    // samples per unit / rate, so the product is worked out in whole samples; in floating
    // point it can come out a hair below the unit's first sample and truncate to the unit
    // before.
    const int64_t offset = int64_t{ComputeGrid(target, samplingRate_).samplesPerUnit} * units;
    const int32_t sample =
        TruncateToInt32(static_cast<double>(int64_t{target.StartTimeSamples} + offset));
    source->SetTimeSamples(sample);
    // The clock takes a position lower than the last one read in the last section for
    // the track wrapping around; a seek is not a wrap.
    currentSample_ = sample;
}

void Music::Seek(const Timing& timing) {
    if (Music* music = Current_.Get()) {
        music->SeekTo(timing);
    }
}

bool Music::SeekToSectionNamed(std::string_view sectionName) {
    const int index = FindSection(sectionName);
    if (index < 0) {
        WarnNoSection(sectionName);
        return false;
    }
    if (engine::AudioSource* source = musicSource_.Get()) {
        currentSample_ = sections_[static_cast<size_t>(index)].StartTimeSamples;
        source->SetTimeSamples(currentSample_);
    }
    sectionIndex_ = index;
    OnSectionChanged();
    return true;
}

void Music::SeekToSection(std::string_view sectionName) {
    if (Music* music = Current_.Get()) {
        music->SeekToSectionNamed(sectionName);
    }
}

void Music::SetVolume(float volume) {
    Music* music = Current_.Get();
    if (music == nullptr) {
        return;
    }
    if (engine::AudioSource* source = music->musicSource_.Get()) {
        source->SetVolume(volume);
    }
    if (music->CreateSectionClips) {
        for (const engine::Handle<engine::AudioSource>& sectionSource : music->sectionSources_) {
            if (engine::AudioSource* s = sectionSource.Get()) {
                s->SetVolume(volume);
            }
        }
    }
}

void Music::ScheduleThroughSection() {
    if (!CreateSectionClips || sections_.empty()) {
        return;
    }
    if (sections_[static_cast<size_t>(sectionIndex_)].LoopType == ClipType::Through) {
        ScheduleSection(sectionIndex_ + 1, SyncType::SectionEnd);
    }
}

void Music::ScheduleSection(int sectionIndex, SyncType syncType) {
    if (!CreateSectionClips || sectionIndex < 0 || sectionIndex >= SectionCountOf() ||
        isTransitioning_ || sectionIndex == sectionIndex_ ||
        static_cast<size_t>(sectionIndex) >= sectionSources_.size()) {
        return;
    }
    const Section& section = sections_[static_cast<size_t>(sectionIndex_)];

    transitionTiming_.Copy(just_);
    int64_t wait = 0;
    auto toBeat = [&](int beats, int64_t samples) {
        transitionTiming_.Beat += beats;
        transitionTiming_.Unit = 0;
        wait = samples;
    };
    auto toBar = [&](int bars) {
        transitionTiming_.Set(transitionTiming_.Bar + bars, 0, 0);
        wait = int64_t{bars} * samplesPerBar_;
    };
    switch (syncType) {
        case SyncType::NextBeat:
            toBeat(1, samplesPerBeat_);
            break;
        case SyncType::Next2Beat:
            toBeat(2, int64_t{2} * samplesPerBeat_);
            break;
        case SyncType::NextBar:
            toBar(1);
            break;
        case SyncType::Next2Bar:
            toBar(2);
            break;
        case SyncType::Next4Bar:
            toBar(4);
            break;
        case SyncType::Next8Bar:
            toBar(8);
            break;
        case SyncType::SectionEnd:
            transitionTiming_.Set(section.StartBar + numLoopBar_, 0, 0);
            wait = samplesInLoop_;
            break;
    }
    transitionTiming_.Fix(section);
    if (section.LoopType == ClipType::Loop &&
        transitionTiming_.Bar >= section.StartBar + numLoopBar_) {
        // The change happens where the loop wraps, which the clock shows as the
        // section's first bar.
        transitionTiming_.Bar -= numLoopBar_;
    }

    engine::AudioSource* current = musicSource_.Get();
    engine::AudioSource* next = sectionSources_[static_cast<size_t>(sectionIndex)].Get();
    if (wait <= 0 || current == nullptr || next == nullptr) {
        return;
    }
    const float pitch = current->Pitch();
    if (!(pitch > 0.0f)) {
        // A source that does not move never reaches the boundary.
        return;
    }
    // The next W-boundary counted from the start of the playing section clip.
    const int64_t position = current->TimeSamples();
    const int64_t remaining = wait - position % wait;
    const double startTime =
        engine::Audio::DspTime() + static_cast<double>(remaining) / samplingRate_ / pitch;
    // The follow-up section starts at its own beginning.
    next->SetTimeSamples(0);
    next->PlayScheduled(startTime);
    current->SetScheduledEndTime(startTime);
    isTransitioning_ = true;
}

void Music::SetNextSection(int sectionIndex, SyncType syncType) {
    if (Music* music = Current_.Get()) {
        music->ScheduleSection(sectionIndex, syncType);
    }
}

void Music::SetNextSection(std::string_view sectionName, SyncType syncType) {
    if (Music* music = Current_.Get()) {
        music->ScheduleSection(music->FindSection(sectionName), syncType);
    }
}

void Music::QuantizePlay(engine::AudioSource* source, int32_t transpose, float allowRange) {
    if (source == nullptr) {
        return;
    }
    source->SetPitch(std::pow(PITCH_UNIT, static_cast<float>(transpose)));
    Music* music = Current_.Get();
    if (music == nullptr || (IsFormerHalf() && LagUnit() < allowRange)) {
        source->Play();
        return;
    }
    music->quantizedCue_.push_back(engine::Handle<engine::AudioSource>(source));
}
