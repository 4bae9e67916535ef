// A small scene that shows the engine at work: sprites, a moving and a fading
// tween with a completion step, Japanese and English labels with markup on a UI
// layer, a button that reacts to touches, and a routine that ticks every
// second. `tarnhill` without a stage shows it; its report describes what
// happened.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/game_screen.h"
#include "platform/system/math.h"

namespace frontend {

struct DemoReport {
    int presses = 0;
    int clicks = 0;  // releases over the button itself
    int tweensFinished = 0;
    int routineTicks = 0;
};

class DemoScreen : public engine::GameScreen {
  public:
    std::string_view Name() const override { return "Demo"; }
    // Builds the demo into the current scene, shown at once.
    void Build() override;

    // Presses the button at frame `frame` and releases it a frame later, so an
    // unattended run goes through the touch path too.
    void TapButtonAtFrame(long long frame);

    // Describe(), one fact a line.
    std::string Report() const override;

    // Where the button is, for a host that taps it.
    engine::Vec2 ButtonPosition() const { return {0.0f, -2.0f}; }

    const DemoReport& Counts() const;
    // One line per fact: objects, drawn items, label texts.
    std::vector<std::string> Describe() const;
};

}  // namespace frontend
