/*
 * Builds a section from its start bar, grid and tempo, leaving the other fields at their defaults,
 * and formats one as a short text.
 */
#include "music/music_section.h"

#include <charconv>

MusicSection::MusicSection(int32_t startBar, int32_t unitPerBeat, int32_t unitPerBar, double tempo)
    : UnitPerBeat(unitPerBeat), UnitPerBar(unitPerBar), Tempo(tempo), StartBar(startBar) {}

std::string MusicSection::ToString() const {
    // Shortest form that reads back to the same tempo: 120 stays "120", 97.5 "97.5".
    char tempo[32];
    auto result = std::to_chars(tempo, tempo + sizeof(tempo), Tempo);
    std::string text;
    text.reserve(Name.size() + 40);
    text += '"';
    text += Name;
    text += "\" StartBar:";
    text += std::to_string(StartBar);
    text += ", Tempo:";
    // to_chars writes no terminating zero, so result.ptr marks the end.
    text.append(tempo, result.ptr);
    return text;
}
