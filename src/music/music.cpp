// Creation set-up, section validation and the per-frame clock update.
#include "music/music.h"

#include <algorithm>
#include <span>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/engine/object.h"
#include "platform/system/log.h"

engine::Handle<Music> Music::Current_;
std::vector<engine::Handle<Music>> Music::MusicList_;

namespace {

constexpr int32_t kDefaultSamplingRate = 44100;

// Steps `timing` back one unit at a time until its bar lies below `limitBar`. Every
// position from (limitBar, 0, 0) upwards has a bar of at least limitBar, so a position
// far past the limit jumps there first and the walk stays a few units long.
void HoldBelowBar(Timing& timing, int32_t limitBar, const MusicSection& section) {
    if (timing.Bar < limitBar) {
        return;
    }
    if (section.UnitPerBar <= 0 || section.UnitPerBeat <= 0) {
        timing.Set(limitBar - 1, 0, 0);
        return;
    }
    if (timing > Timing(limitBar, 0, 0)) {
        timing.Set(limitBar, 0, 0);
    }
    while (timing.Bar >= limitBar) {
        timing.Decrement(section);
    }
}

}  // namespace

// ------------------------------------------------------------------------ configuration

void Music::SetSections(std::vector<Section> sections) {
    sections_ = std::move(sections);
    ValidateSections();
}

void Music::ValidateSections() {
    if (!musicSource_) {
        musicSource_ = GetComponent<engine::AudioSource>();
    }
    engine::AudioSource* source = musicSource_.Get();
    if (samplingRate_ == 0) {
        if (source != nullptr && source->Clip() != nullptr) {
            samplingRate_ = source->Clip()->frequency();
        } else {
            samplingRate_ = kDefaultSamplingRate;
        }
    }

    if (sections_.empty()) {
        Section section(0, 4, 16, 120.0);
        section.StartTimeSamples = EntryPointSample;
        sections_.push_back(section);
    } else {
        int64_t sample = EntryPointSample;
        for (size_t i = 0; i < sections_.size(); ++i) {
            Section& section = sections_[i];
            section.StartTimeSamples = TruncateToInt32(static_cast<double>(sample));
            if (i + 1 < sections_.size()) {
                Section& next = sections_[i + 1];
                if (next.StartBar < section.StartBar) {
                    next.StartBar = section.StartBar + 1;
                }
                sample += SectionLengthSamples(section, next.StartBar, samplingRate_);
            }
        }
    }

    // A table shortened under the playing section would leave the clock indexing past its
    // end; it moves to the last section that is left and takes that section's grid.
    if (static_cast<size_t>(sectionIndex_) >= sections_.size()) {
        sectionIndex_ = static_cast<int32_t>(sections_.size()) - 1;
        OnSectionChanged();
    }

    if (CreateSectionClips) {
        // The section sources do the playing; the track's own source must stay quiet.
        if (source != nullptr) {
            source->SetPlayOnAwake(false);
        }
        for (Section& section : sections_) {
            if (section.LoopType == ClipType::None) {
                section.LoopType = ClipType::Loop;
            }
        }
    }
}

Music::Section* Music::SectionAt(int index) {
    if (index < 0 || index >= SectionCountOf()) {
        engine::LogWarning("Section index out of range! index = " + std::to_string(index) +
                           ", SectionCount = " + std::to_string(SectionCountOf()));
        return nullptr;
    }
    return &sections_[static_cast<size_t>(index)];
}

int Music::FindSection(std::string_view name) const {
    for (size_t i = 0; i < sections_.size(); ++i) {
        if (sections_[i].Name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int Music::SectionContainingBar(int32_t bar) const {
    const int count = SectionCountOf();
    for (int i = 0; i + 1 < count; ++i) {
        if (sections_[static_cast<size_t>(i) + 1].StartBar > bar) {
            return i;
        }
    }
    return count - 1;
}

// ------------------------------------------------------------------------ lifecycle

void Music::Awake() {
    MusicList_.push_back(engine::Handle<Music>(this));
    musicSource_ = GetComponent<engine::AudioSource>();
    engine::AudioSource* source = musicSource_.Get();

    if (!Current_ || (source != nullptr && source->PlayOnAwake())) {
        Current_ = this;
    }

    // A table that was never set still needs its one default section, or the clock
    // would have no grid to stand on.
    if (sections_.empty()) {
        ValidateSections();
    }

    engine::AudioClipPtr clip = source != nullptr ? source->Clip() : nullptr;
    if (clip != nullptr) {
        samplingRate_ = clip->frequency();
    } else if (samplingRate_ <= 0) {
        // The play scene puts its track on the source later; until then the clock
        // assumes the rate every track is baked at.
        samplingRate_ = kDefaultSamplingRate;
    }

    if (source != nullptr && source->Loop() && clip != nullptr) {
        samplesInLoop_ = clip->samples();
        const Section& last = sections_.back();
        const int32_t samplesPerBar = ::SamplesPerBar(last, samplingRate_);
        if (samplesPerBar > 0) {
            const float bars = static_cast<float>(samplesInLoop_ - last.StartTimeSamples) /
                               static_cast<float>(samplesPerBar);
            numLoopBar_ = last.StartBar + RoundHalfEven(bars);
        }
    }

    if (CreateSectionClips) {
        CreateSectionClipSources();
    }

    Initialize();
    OnSectionChanged();
}

void Music::CreateSectionClipSources() {
    engine::AudioSource* source = musicSource_.Get();
    engine::AudioClipPtr clip = source != nullptr ? source->Clip() : nullptr;
    if (clip == nullptr) {
        engine::LogWarning("Can't create section clips: " + Name() + " has no clip");
        return;
    }
    const int channels = clip->channels();
    int32_t begin = 0;
    for (size_t i = 0; i < sections_.size(); ++i) {
        const Section& section = sections_[i];
        const int32_t end =
            i + 1 < sections_.size() ? sections_[i + 1].StartTimeSamples : clip->samples();
        const int32_t length = std::max(0, end - begin);
        begin = end;

        engine::AudioClipPtr part =
            engine::AudioClip::Create(section.Name + "_clip", length, channels, clip->frequency());
        // The copy is read from the section's own start; whatever lies past the end of
        // the track stays silent (a new clip is silent), never garbage.
        const int32_t from = std::max(0, section.StartTimeSamples);
        const int32_t available = std::max(0, std::min(length, clip->samples() - from));
        // Read through GetData a second at a time: a streamed track decodes
        // just that range, and the copy never needs more than a second twice.
        if (part != nullptr && available > 0) {
            const int32_t chunk = std::max(1, clip->frequency());
            std::vector<float> samples;
            for (int32_t done = 0; done < available; done += chunk) {
                const int32_t n = std::min(chunk, available - done);
                samples.resize(static_cast<size_t>(n) * channels);
                clip->GetData(samples, from + done);
                part->SetData(samples, done);
            }
        }

        engine::Object* child = engine::Object::Create("section_" + section.Name, Owner());
        engine::AudioSource* sectionSource = child->AddComponent<engine::AudioSource>();
        sectionSource->SetPlayOnAwake(false);
        sectionSource->SetClip(part);
        sectionSource->SetLoop(section.LoopType == ClipType::Loop);
        sectionSource->SetOutputGroup(source->OutputGroup());
        sectionSource->SetVolume(source->Volume());
        sectionSource->SetPitch(source->Pitch());
        sectionSources_.push_back(engine::Handle<engine::AudioSource>(sectionSource));
    }
    source->Stop();
    source->SetEnabled(false);
    musicSource_ = sectionSources_.front();
}

void Music::OnDestroy() {
    const engine::Handle<Music> self(this);
    std::erase(MusicList_, self);
    // The handle would read as empty from the end of this frame on anyway; dropping it
    // now keeps the queries away from a music that is being torn down.
    if (Current_ == self) {
        Current_.Reset();
    }
}

void Music::Initialize() {
    isJustChanged_ = false;
    isNearChanged_ = false;
    near_.Set(0, 0, -1);
    just_.Copy(near_);
    oldNear_.Copy(near_);
    oldJust_.Copy(near_);
    timeSecFromJust_ = 0.0;
    numRepeat_ = 0;
    isFormerHalf_ = true;
    sectionIndex_ = 0;
}

void Music::OnSectionChanged() {
    if (sections_.empty()) {
        return;
    }
    const Section& section = sections_[static_cast<size_t>(sectionIndex_)];
    const MusicGrid grid = ComputeGrid(section, samplingRate_);
    samplesPerUnit_ = grid.samplesPerUnit;
    samplesPerBeat_ = grid.samplesPerBeat;
    samplesPerBar_ = grid.samplesPerBar;
    musicTimeUnit_ = grid.musicTimeUnit;
    if (!grid.IsUsable()) {
        return;
    }

    if (CreateSectionClips && static_cast<size_t>(sectionIndex_) < sectionSources_.size()) {
        engine::AudioSource* sectionSource =
            sectionSources_[static_cast<size_t>(sectionIndex_)].Get();
        if (sectionSource != nullptr && sectionSource->Clip() != nullptr) {
            samplesInLoop_ = sectionSource->Clip()->samples();
        }
        numLoopBar_ =
            RoundHalfEven(static_cast<float>(samplesInLoop_) / static_cast<float>(samplesPerBar_));
        // Only a section that is actually playing can hand over at its end; at creation
        // nothing plays yet and Play schedules the follow-up once the section starts.
        if (SourcePlaying()) {
            ScheduleThroughSection();
        }
    }
}

// ------------------------------------------------------------------------ per frame

bool Music::SourcePlaying() const {
    const engine::AudioSource* source = musicSource_.Get();
    return source != nullptr && source->IsPlaying();
}

void Music::Update() {
    const bool playing = SourcePlaying();
    if (playing || (CreateSectionClips && CheckClipChange())) {
        UpdateTiming();
    }
}

bool Music::CheckClipChange() {
    if (SourcePlaying()) {
        return false;
    }
    for (const engine::Handle<engine::AudioSource>& candidate : sectionSources_) {
        const engine::AudioSource* source = candidate.Get();
        if (source != nullptr && source->IsPlaying()) {
            musicSource_ = candidate;
            isTransitioning_ = false;
            return true;
        }
    }
    return false;
}

void Music::UpdateTiming() {
    engine::AudioSource* source = musicSource_.Get();
    if (source == nullptr || sections_.empty()) {
        return;
    }
    const int32_t count = SectionCountOf();

    // Where the playback is: with section clips, the section whose clip is playing;
    // with one track, the section that holds the source's sample, following the track
    // when it wraps round or is sought back.
    int32_t index = sectionIndex_;
    if (CreateSectionClips) {
        for (size_t i = 0; i < sectionSources_.size(); ++i) {
            if (sectionSources_[i] == musicSource_) {
                index = static_cast<int32_t>(i);
                break;
            }
        }
        currentSample_ = source->TimeSamples();
    } else {
        const int32_t previous = currentSample_;
        currentSample_ = source->TimeSamples();
        if (index + 1 < count &&
            sections_[static_cast<size_t>(index) + 1].StartTimeSamples <= currentSample_) {
            index = index + 1;
        } else if (index == count - 1 && currentSample_ < previous) {
            // The track wrapped around.
            index = 0;
        } else if (index > 0 &&
                   currentSample_ < sections_[static_cast<size_t>(index)].StartTimeSamples) {
            // Moved back before this section's start (a seek or a write to the source's
            // position): the clock follows into the section that holds the sample rather
            // than standing without a position until the track wraps.
            while (index > 0 &&
                   currentSample_ < sections_[static_cast<size_t>(index)].StartTimeSamples) {
                --index;
            }
        }
    }

    // A new section brings its own grid, which everything below is measured in.
    if (index != sectionIndex_) {
        sectionIndex_ = index;
        OnSectionChanged();
    }
    const Section& section = sections_[static_cast<size_t>(sectionIndex_)];

    // The change flags describe this frame only. They are cleared before the early
    // return below, so a position before the section's start reports no change.
    isJustChanged_ = false;
    isNearChanged_ = false;

    // Samples into the current section (a section clip counts from its own start).
    // Before the section's start there is no position yet: the last one stands.
    const int32_t a = currentSample_ - (CreateSectionClips ? 0 : section.StartTimeSamples);
    if (a < 0) {
        UpdateReadOut();
        return;
    }

    if (samplesPerUnit_ > 0 && samplesPerBeat_ > 0 && samplesPerBar_ > 0) {
        // The just position: the bar, beat and unit the playback lies in.
        const int32_t inBar = a % samplesPerBar_;
        just_.Bar = section.StartBar + a / samplesPerBar_;
        just_.Beat = inBar / samplesPerBeat_;
        just_.Unit = (inBar % samplesPerBeat_) / samplesPerUnit_;
        just_.Fix(section);

        // Hold the just position inside its section or loop, so that a bar of the next section
        // or of the loop's next pass never shows early: a loop's length is rounded to whole
        // bars, and after a scheduled change the old clip plays on until the new one takes
        // over, while the clock stays one unit before the change.
        if (CreateSectionClips) {
            if (section.LoopType == ClipType::Loop && numLoopBar_ > 0) {
                HoldBelowBar(just_, section.StartBar + numLoopBar_, section);
            }
            if (isTransitioning_ && just_ == transitionTiming_) {
                if (section.LoopType == ClipType::Loop && just_.Bar == section.StartBar) {
                    just_.Bar = section.StartBar + numLoopBar_;
                }
                just_.Decrement(section);
            }
        } else if (sectionIndex_ + 1 < count) {
            HoldBelowBar(just_, sections_[static_cast<size_t>(sectionIndex_) + 1].StartBar,
                         section);
        } else if (numLoopBar_ > 0) {
            HoldBelowBar(just_, numLoopBar_, section);
        }

        // How far the playback lies past the start of the just unit, in seconds, and
        // whether it is still in the unit's first half, which decides the near position.
        const int64_t r = int64_t{a} - int64_t{samplesPerBar_} * (just_.Bar - section.StartBar) -
                          int64_t{samplesPerBeat_} * just_.Beat -
                          int64_t{samplesPerUnit_} * just_.Unit;
        timeSecFromJust_ = static_cast<double>(r) / samplingRate_;
        isFormerHalf_ = r < samplesPerUnit_ / 2;
    } else {
        // A section without a tempo has no grid to divide by: it stands at its first unit.
        just_.Set(section.StartBar, 0, 0);
        timeSecFromJust_ = 0.0;
        isFormerHalf_ = true;
    }

    // The near position: the just unit during its first half, the next unit after.
    near_.Copy(just_);
    if (!isFormerHalf_) {
        near_.Increment(section);
    }

    // Within half a unit of the loop's end the nearest unit is where the loop starts
    // again: the start of the track, or with section clips the start of the looping
    // section (a section clip's sample 0 is its own first bar, not the track's).
    if (samplesInLoop_ != 0 && int64_t{currentSample_} + samplesPerUnit_ / 2 >= samplesInLoop_) {
        if (!CreateSectionClips) {
            near_.Set(0, 0, 0);
        } else if (section.LoopType == ClipType::Loop) {
            near_.Set(section.StartBar, 0, 0);
        }
    }

    // Compared with the last frame's positions: each change is reported in the one frame
    // it happens.
    isNearChanged_ = near_ != oldNear_;
    isJustChanged_ = just_ != oldJust_;

    // Cues waiting for the next unit play, loop passes are counted and this frame's
    // positions are kept for the next comparison, so this comes after the one above.
    CallEvents();

    // The optional read-out shows the positions just computed.
    UpdateReadOut();
}

void Music::CallEvents() {
    if (isJustChanged_) {
        for (const engine::Handle<engine::AudioSource>& cue : quantizedCue_) {
            if (engine::AudioSource* sound = cue.Get()) {
                sound->Play();
            }
        }
        quantizedCue_.clear();
        if (oldJust_ > just_) {
            ++numRepeat_;
        }
    }
    oldNear_.Copy(near_);
    oldJust_.Copy(just_);
}
