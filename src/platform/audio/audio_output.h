// Where the mixer's output goes. A host provides one output: the headless host a
// virtual one that mixes exactly one frame of samples per game frame, the desktop
// host a sound device that pulls blocks from its own thread.
//
// The output is also the authority on "what is heard now". Sources report their
// playback position at HeardFrame(), not at the mixer's write head, so a device
// output interpolates between its callbacks and subtracts its latency there and
// nothing above it has to change.
#pragma once

#include <cstdint>

namespace engine {

class AudioOutput {
  public:
    virtual ~AudioOutput() = default;

    // Frames per second that the output consumes; fixed while attached.
    virtual int SampleRate() const = 0;

    // The index of the output frame reaching the listener now, counted on the
    // mixer's timeline (frame 0 is the first frame mixed after the output was
    // attached). May be fractional; must never decrease, and never exceed the
    // number of frames mixed so far.
    virtual double HeardFrame() const = 0;
};

}  // namespace engine
