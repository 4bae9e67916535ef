// A musical position: bar (absolute from bar 0 of the track), beat within the bar and
// unit within the beat. Values are normalised against the grid of a section, so the same
// three numbers can mean different places under different grids; every operation that
// moves a position takes the section whose grid applies.
#pragma once

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "music/music_section.h"

class Timing {
  public:
    int32_t Bar = 0;
    int32_t Beat = 0;
    int32_t Unit = 0;

    Timing() = default;
    Timing(int32_t bar, int32_t beat, int32_t unit) : Bar(bar), Beat(beat), Unit(unit) {}
    Timing(const Timing& other) = default;
    Timing& operator=(const Timing& other) = default;

    void Init() { Set(0, 0, 0); }
    void Copy(const Timing& other) { Set(other.Bar, other.Beat, other.Unit); }
    void Set(int32_t bar, int32_t beat, int32_t unit) {
        Bar = bar;
        Beat = beat;
        Unit = unit;
    }

    // Units from the start of the track under the section's grid.
    int32_t GetMusicalTime(const MusicSection& section) const;
    // The same under the grid of the current music's current section (the common
    // 4-per-beat, 16-per-bar grid when no music is current).
    int32_t CurrentMusicalTime() const;

    // Normalises the fields so that Beat and Unit lie within the grid. Division truncates
    // toward zero, so a negative total stays negative in the smallest field:
    // (0, 0, -1) is left as it is, which is how "before the first unit" is written.
    void Fix(const MusicSection& section);
    void Increment(const MusicSection& section);
    void Decrement(const MusicSection& section);
    void IncrementBeat(const MusicSection& section);
    void Add(const Timing& other, const MusicSection& section);
    void Subtract(const Timing& other, const MusicSection& section);

    // Lexicographic on (Bar, Beat, Unit).
    friend bool operator==(const Timing& a, const Timing& b) = default;
    friend std::strong_ordering operator<=>(const Timing& a, const Timing& b) = default;

    bool Equals(const Timing& other) const { return *this == other; }
    // None is never equal; the same object always is.
    bool Equals(const Timing* other) const {
        return other != nullptr && (other == this || *this == *other);
    }
    // Without this overload a pointer to a changeable position would bind to the
    // other-type template below (an exact match beats adding const) and never be equal.
    bool Equals(Timing* other) const { return Equals(static_cast<const Timing*>(other)); }
    // An object of another type is never equal to a position.
    template <typename Other>
    bool Equals(const Other&) const {
        return false;
    }

    // 0 when equal, 1 when this lies later, -1 otherwise.
    int CompareTo(const Timing& other) const;

    // "3 1 2" for bar 3, beat 1, unit 2.
    std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const Timing& timing);
