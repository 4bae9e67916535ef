// Sounds the game makes in code rather than bakes: short loops and tones that
// must exist even in a build without baked assets.
#pragma once

#include <string_view>

#include "platform/audio/audio_clip.h"

namespace engine {

// The built-in clip of that name, or null when there is none. Known names:
//   "sound/demo_loop"  a two-second, seamlessly looping arpeggio (44.1 kHz stereo)
AudioClipPtr MakeBuiltInClip(std::string_view name);

// A looping arpeggio of the given MIDI notes, one note per step of stepSeconds,
// each a soft bell tone that has died away before the loop wraps.
AudioClipPtr MakeArpeggioLoop(std::string name, const int* notes, int noteCount, double stepSeconds,
                              int sampleRate);

}  // namespace engine
