// The climber's contacts: the character's trigger area touching a step marks
// the beat as stood on, collects the step's stone and, on the first step of a
// harder lane, moves the climber into it.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

class CharaMng : public engine::Component {
  public:
    // A step was touched since the play loop's last check.
    bool triggerFlag = false;
    // Kept for the scene's authoring; the contacts need no step reference.
    engine::Handle<engine::Object> StepObj;

    CharaMng() = default;
    CharaMng(const CharaMng&) = default;

    // The first check of a launch comes before any step could be touched.
    void Start() override;
    void OnTriggerEnter(engine::TouchArea& other) override;
};
