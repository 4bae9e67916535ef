#include "music/timing.h"

#include <ostream>

namespace {

// Positions far out on the grid may overflow 32 bits; they wrap like the stored
// 32-bit fields would instead of being undefined.
int32_t Wrap(int64_t value) {
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t Timing::GetMusicalTime(const MusicSection& section) const {
    return Wrap(int64_t{Bar} * section.UnitPerBar + int64_t{Beat} * section.UnitPerBeat + Unit);
}

void Timing::Fix(const MusicSection& section) {
    // A grid without units per beat or per bar cannot be divided into; the position
    // keeps its fields rather than taking the process down.
    if (section.UnitPerBar == 0 || section.UnitPerBeat == 0) {
        return;
    }
    if (section.UnitPerBar > 0 && section.UnitPerBeat > 0) {
        // Already normal (the common case every frame): dividing would give the same
        // fields back, so skip the divisions.
        if (Bar >= 0 && Beat >= 0 && Unit >= 0 && Unit < section.UnitPerBeat &&
            int64_t{Beat} * section.UnitPerBeat + Unit < section.UnitPerBar) {
            return;
        }
        const int32_t total = GetMusicalTime(section);
        // The clock normalises a few positions every frame: with a positive grid every
        // intermediate value is bounded by the total, so 32-bit division is exact.
        const int32_t bar = total / section.UnitPerBar;
        const int32_t inBar = total - section.UnitPerBar * bar;
        const int32_t beat = inBar / section.UnitPerBeat;
        Bar = bar;
        Beat = beat;
        Unit = inBar - section.UnitPerBeat * beat;
        return;
    }
    const int32_t total = GetMusicalTime(section);
    const int64_t bar = int64_t{total} / section.UnitPerBar;
    const int64_t beat = (total - section.UnitPerBar * bar) / section.UnitPerBeat;
    const int64_t unit = total - section.UnitPerBar * bar - section.UnitPerBeat * beat;
    Bar = Wrap(bar);
    Beat = Wrap(beat);
    Unit = Wrap(unit);
}

void Timing::Increment(const MusicSection& section) {
    Unit = Wrap(int64_t{Unit} + 1);
    Fix(section);
}

void Timing::Decrement(const MusicSection& section) {
    Unit = Wrap(int64_t{Unit} - 1);
    Fix(section);
}

void Timing::IncrementBeat(const MusicSection& section) {
    Beat = Wrap(int64_t{Beat} + 1);
    Fix(section);
}

void Timing::Add(const Timing& other, const MusicSection& section) {
    Bar = Wrap(int64_t{Bar} + other.Bar);
    Beat = Wrap(int64_t{Beat} + other.Beat);
    Unit = Wrap(int64_t{Unit} + other.Unit);
    Fix(section);
}

void Timing::Subtract(const Timing& other, const MusicSection& section) {
    Bar = Wrap(int64_t{Bar} - other.Bar);
    Beat = Wrap(int64_t{Beat} - other.Beat);
    Unit = Wrap(int64_t{Unit} - other.Unit);
    Fix(section);
}

int Timing::CompareTo(const Timing& other) const {
    if (*this == other) {
        return 0;
    }
    return *this > other ? 1 : -1;
}

std::string Timing::ToString() const {
    std::string text = std::to_string(Bar);
    text += ' ';
    text += std::to_string(Beat);
    text += ' ';
    text += std::to_string(Unit);
    return text;
}

std::ostream& operator<<(std::ostream& out, const Timing& timing) {
    return out << timing.ToString();
}
