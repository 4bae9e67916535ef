// Class-wide queries about the current music's clock. With no current music they answer
// as a clock that has not started: positions before the first unit, no changes, zero
// lengths, so a caller polling every frame never needs to check first.
#include <cmath>
#include <numbers>

#include "music/music.h"
#include "platform/engine/object.h"
#include "platform/system/log.h"

namespace {

// Lives as long as the program, so Just and Near can hand out a reference to it.
const Timing kNotStarted(0, 0, -1);

}  // namespace

// Bar 1, beat 2, unit 3 on the default grid is 16 + 8 + 3 = 27.
int32_t Timing::CurrentMusicalTime() const {
    const MusicSection* section = Music::CurrentSection();
    return GetMusicalTime(section != nullptr ? *section : MusicSection());
}

bool Music::IsPlaying() {
    const Music* music = Current_.Get();
    return music != nullptr && music->SourcePlaying();
}

// With a current music the reference is to its own field, so it follows the clock and must not
// outlive the component. Copy the value to keep a position.
const Timing& Music::Just() {
    const Music* music = Current_.Get();
    return music != nullptr ? music->just_ : kNotStarted;
}

const Timing& Music::Near() {
    const Music* music = Current_.Get();
    return music != nullptr ? music->near_ : kNotStarted;
}

bool Music::IsJustChanged() {
    const Music* music = Current_.Get();
    return music != nullptr && music->isJustChanged_;
}

bool Music::IsNearChanged() {
    const Music* music = Current_.Get();
    return music != nullptr && music->isNearChanged_;
}

// True without a music, which sends Lag and LagAbs down the branch that does not subtract a unit.
bool Music::IsFormerHalf() {
    const Music* music = Current_.Get();
    return music == nullptr || music->isFormerHalf_;
}

double Music::TimeSecFromJust() {
    const Music* music = Current_.Get();
    return music != nullptr ? music->timeSecFromJust_ : 0.0;
}

int32_t Music::NumRepeat() {
    const Music* music = Current_.Get();
    return music != nullptr ? music->numRepeat_ : 0;
}

double Music::MusicTimeUnit() {
    const Music* music = Current_.Get();
    return music != nullptr ? music->musicTimeUnit_ : 0.0;
}

// Signed distance in seconds to a unit boundary: positive after the one just passed, negative
// before the coming one. With a unit of 0.125 s, 0.03 s into it gives 0.03 in the former half, and
// 0.1 s gives -0.025 in the latter.
double Music::Lag() {
    return IsFormerHalf() ? TimeSecFromJust() : TimeSecFromJust() - MusicTimeUnit();
}

// The subtraction is turned round in the latter half, so 0.1 s into a 0.125 s unit gives 0.025.
double Music::LagAbs() {
    return IsFormerHalf() ? TimeSecFromJust() : MusicTimeUnit() - TimeSecFromJust();
}

double Music::LagUnit() {
    const double unit = MusicTimeUnit();
    // A section without a tempo has no unit to measure the lag in.
    return unit > 0.0 ? Lag() / unit : 0.0;
}

double Music::FractionOfUnit() const {
    return musicTimeUnit_ > 0.0 ? timeSecFromJust_ / musicTimeUnit_ : 0.0;
}

// Whole units from the start of the track plus the part of the current unit already played: just_
// at (2, 1, 0) on a 4 / 16 grid, half a unit in, gives 36.5.
float Music::MusicalTimeOf() const {
    if (sections_.empty()) {
        return 0.0f;
    }
    const Section& section = sections_[static_cast<size_t>(sectionIndex_)];
    return static_cast<float>(FractionOfUnit() + just_.GetMusicalTime(section));
}

float Music::MusicalTime() {
    const Music* music = Current_.Get();
    return music != nullptr ? music->MusicalTimeOf() : 0.0f;
}

// Bars before the current section count under the current grid in MusicalTime too, so dividing by
// that same grid gives back the absolute bar number: 40 units at 16 per bar are bar 2.5.
float Music::MusicalTimeBar() {
    const int32_t unitPerBar = UnitPerBar();
    return unitPerBar != 0 ? MusicalTime() / static_cast<float>(unitPerBar) : 0.0f;
}

// Signed distance in units from the given position to the playback: positive once it has passed,
// negative while it is still ahead. Sections may differ in units per bar, so the distance is added
// up section by section, each part under its own grid.
float Music::MusicalTimeFromOf(const Timing& from) const {
    if (sections_.empty()) {
        return 0.0f;
    }
    const int a = SectionContainingBar(from.Bar);
    const int lo = std::min(a, static_cast<int>(sectionIndex_));
    const int hi = std::max(a, static_cast<int>(sectionIndex_));
    // The walk runs from the earlier position to the later one, whichever of them is the playback.
    // The start is a copy because the loop moves it.
    Timing start(from < just_ ? from : just_);
    const Timing& end = from > just_ ? from : just_;

    int64_t units = 0;
    // Example: section 0 has 16 units per bar, section 1 starts at bar 4 with 12. From (3, 0, 0)
    // to (5, 0, 0), the first pass adds 4 x 16 - 48 = 16 and moves start to bar 4, the last adds
    // 60 - 48 = 12, so units is 28.
    for (int b = lo; b <= hi; ++b) {
        const Section& section = sections_[static_cast<size_t>(b)];
        if (b < hi) {
            const Section& next = sections_[static_cast<size_t>(b) + 1];
            units += int64_t{next.StartBar} * section.UnitPerBar - start.GetMusicalTime(section);
            start.Set(next.StartBar, 0, 0);
        } else {
            units += int64_t{end.GetMusicalTime(section)} - start.GetMusicalTime(section);
        }
    }
    const double fraction = FractionOfUnit();
    // The fraction always counts forward, so it shortens the distance to a position ahead: 28
    // units ahead and half a unit in gives -27.5.
    const double result = from > just_ ? fraction - static_cast<double>(units)
                                       : fraction + static_cast<double>(units);
    return static_cast<float>(result);
}

float Music::MusicalTimeFrom(const Timing& from) {
    const Music* music = Current_.Get();
    return music != nullptr ? music->MusicalTimeFromOf(from) : 0.0f;
}

float Music::AudioTimeSec() {
    const engine::AudioSource* source = CurrentSource();
    return source != nullptr ? source->Time() : 0.0f;
}

int32_t Music::TimeSamples() {
    const engine::AudioSource* source = CurrentSource();
    return source != nullptr ? source->TimeSamples() : 0;
}

// Swings between max and min once per cycle, measured in units. It is at max when time plus offset
// is a multiple of cycle: with cycle 16 and offset 0, time 0 gives max, 4 the middle and 8 min.
float Music::MusicalCos(float cycle, float offset, float min, float max) {
    const double angle =
        (static_cast<double>(MusicalTime()) + offset) * 2.0 * std::numbers::pi / cycle;
    return min + (max - min) * static_cast<float>((std::cos(angle) + 1.0) / 2.0);
}

// 0 stands for no current section; MusicalTimeBar tests for it before dividing.
int32_t Music::UnitPerBar() {
    const Section* section = CurrentSection();
    return section != nullptr ? section->UnitPerBar : 0;
}

int32_t Music::UnitPerBeat() {
    const Section* section = CurrentSection();
    return section != nullptr ? section->UnitPerBeat : 0;
}

engine::AudioSource* Music::CurrentSource() {
    const Music* music = Current_.Get();
    return music != nullptr ? music->musicSource_.Get() : nullptr;
}

// Points at the component's own entry, not a copy, so a write through it changes the section that
// the clock queries read. Callers must expect null.
Music::Section* Music::CurrentSection() {
    Music* music = Current_.Get();
    if (music == nullptr || music->sections_.empty()) {
        return nullptr;
    }
    return &music->sections_[static_cast<size_t>(music->sectionIndex_)];
}

int32_t Music::CurrentSectionIndex() {
    const Music* music = Current_.Get();
    return music != nullptr ? music->sectionIndex_ : 0;
}

int32_t Music::SectionCount() {
    const Music* music = Current_.Get();
    return music != nullptr ? music->SectionCountOf() : 0;
}

std::string Music::CurrentMusicName() {
    const Music* music = Current_.Get();
    return music != nullptr ? music->Owner()->Name() : std::string();
}

Music::Section* Music::GetSection(int index) {
    Music* music = Current_.Get();
    if (music == nullptr) {
        engine::LogWarning("Section index out of range! index = " + std::to_string(index) +
                           ", SectionCount = 0");
        return nullptr;
    }
    return music->SectionAt(index);
}

// An unknown name gives null without a log line here; IsJustChangedSection adds its own warning.
Music::Section* Music::GetSection(std::string_view name) {
    Music* music = Current_.Get();
    if (music == nullptr) {
        return nullptr;
    }
    const int index = music->FindSection(name);
    return index >= 0 ? &music->sections_[static_cast<size_t>(index)] : nullptr;
}

bool Music::IsTransitioning() {
    const Music* music = Current_.Get();
    return music != nullptr && music->isTransitioning_;
}

// The change flag matters: the position alone would keep answering true for as long as the clock
// stays on the first unit of the bar.
bool Music::IsJustChangedBar() {
    return IsJustChanged() && Just().Beat == 0 && Just().Unit == 0;
}

bool Music::IsJustChangedBeat() {
    return IsJustChanged() && Just().Unit == 0;
}

bool Music::IsJustChangedAt(int32_t bar, int32_t beat, int32_t unit) {
    return IsJustChangedAt(Timing(bar, beat, unit));
}

// Compares field by field, so the position must be normalised: (0, 4, 0) does not match (1, 0, 0),
// although both are unit 16 on a 4 / 16 grid.
bool Music::IsJustChangedAt(const Timing& timing) {
    return IsJustChanged() && Just() == timing;
}

// An empty name means the current section. The section is looked up before the change flag is
// tested, so a name that is not found warns on each call, not just on a change.
bool Music::IsJustChangedSection(std::string_view sectionName) {
    const Section* section = sectionName.empty() ? CurrentSection() : GetSection(sectionName);
    if (section == nullptr) {
        engine::LogWarning("Can't find section name: " + std::string(sectionName));
        return false;
    }
    return IsJustChanged() && Just() == Timing(section->StartBar, 0, 0);
}

// Flag and position both come from the near pair; mixing in Just would test one position's change
// against the other's fields.
bool Music::IsNearChangedBar() {
    return IsNearChanged() && Near().Beat == 0 && Near().Unit == 0;
}

bool Music::IsNearChangedBeat() {
    return IsNearChanged() && Near().Unit == 0;
}

bool Music::IsNearChangedAt(int32_t bar, int32_t beat, int32_t unit) {
    return IsNearChangedAt(Timing(bar, beat, unit));
}

bool Music::IsNearChangedAt(const Timing& timing) {
    return IsNearChanged() && Near() == timing;
}
