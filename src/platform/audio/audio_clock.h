// The audio clock: seconds of output heard so far, counted from a 64-bit frame
// count so that it stays exact over any session length. Scheduled starts and
// ends (AudioSource::PlayScheduled / SetScheduledEndTime) are given in this
// clock's seconds, and land on the output frame nearest to them.
#pragma once

#include <cstdint>

namespace engine {

class Audio {
  public:
    // Seconds heard on the current output (0 before any output is attached).
    static double DspTime();
    // Frames mixed so far; the write head of the mixer.
    static std::int64_t MixedSamples();
    // Frames per second of the output (44100 while none is attached).
    static int OutputSampleRate();
};

}  // namespace engine
