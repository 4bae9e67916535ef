// Hides the climber's figure while the climber's feet are below the bottom
// edge of the screen. A game-over fall ends there, and the climber is then
// put back upright where it fell: without this, a tall hat or pair of ears
// would stand up over the bottom edge behind the result. The figure shows
// again as soon as the climber is back on the screen (the next set-up).
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

class FigureBelowScreen : public engine::Component {
  public:
    // The dressed figure, a child of the climber's object (which lies at the
    // climber's feet).
    engine::Handle<engine::Object> figure;
    // How far below the bottom edge the feet go before the figure hides: a
    // falling climber is turned head down, and only its feet reach a little
    // above its origin.
    float margin = 0.1f;

    FigureBelowScreen() = default;
    FigureBelowScreen(const FigureBelowScreen&) = default;

    void Update() override;
};
