// A small scene that shows the engine at work: sprites, a moving and a fading
// tween with a completion step, Japanese and English labels with markup on a UI
// layer, a button that reacts to touches, and a routine that ticks every
// second. `tarnhill --headless` runs it and describes what happened.
#pragma once

#include <string>
#include <vector>

#include "platform/system/math.h"

namespace tarnhill_app {

struct DemoReport {
    int presses = 0;
    int clicks = 0;  // releases over the button itself
    int tweensFinished = 0;
    int routineTicks = 0;
};

class DemoScene {
  public:
    // Builds the demo into the current scene.
    void Build();

    // Where the button is, for a host that taps it.
    engine::Vec2 ButtonPosition() const { return {0.0f, -2.0f}; }

    const DemoReport& Report() const;
    // One line per fact: objects, drawn items, label texts.
    std::vector<std::string> Describe() const;
};

}  // namespace tarnhill_app
