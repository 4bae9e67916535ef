// What a section's clip does at its end, and when a scheduled section change happens.
// The numeric values are stored with authored music objects, so they must not move.
#pragma once

#include <string>

enum class ClipType {
    None = 0,
    Loop = 1,     // the section's clip repeats
    Through = 2,  // the next section follows at the end of this one
    End = 3,      // no follow-up
};

enum class SyncType {
    NextBeat = 0,
    Next2Beat = 1,
    NextBar = 2,
    Next2Bar = 3,
    Next4Bar = 4,
    Next8Bar = 5,
    SectionEnd = 6,
};

// The enumerator's name ("Loop", "NextBar"); a value outside the list reads as its number.
std::string ToString(ClipType type);
std::string ToString(SyncType type);
