// One section of a track: its own tempo and grid, where it starts in bars and in
// samples, and what its clip does at its end when the track is cut into section clips.
#pragma once

#include <cstdint>
#include <string>

#include "music/clip_type.h"

// Declared outside Music so that Timing can take a section without needing the whole
// component; the game names it Music::Section.
struct MusicSection {
    std::string Name;
    int32_t UnitPerBeat = 4;
    int32_t UnitPerBar = 16;
    double Tempo = 120.0;
    int32_t StartBar = 0;
    int32_t StartTimeSamples = 0;
    ClipType LoopType = ClipType::None;

    MusicSection() = default;
    MusicSection(int32_t startBar, int32_t unitPerBeat, int32_t unitPerBar, double tempo);

    // "name" StartBar:3, Tempo:120
    std::string ToString() const;
};
