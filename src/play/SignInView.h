// Keeps a lane sign readable near the side edges of the screen. A sign stands
// on its step; where the step lies near a side edge, the sign moves along the
// step's top face towards the middle of the screen, just far enough for its
// plate to be wholly on the screen. It never leaves the top face, so a step
// that slides off the screen takes its sign with it.
#pragma once

#include "platform/engine/component.h"

class SignInView : public engine::Component {
  public:
    // Half the plate's width, the room kept between the plate and the screen
    // edge, and how far the post may stand from the step's centre (a step is
    // 1 unit wide), all in world units.
    float halfWidth = 0.48f;
    float margin = 0.04f;
    float maxShift = 0.44f;

    SignInView() = default;
    SignInView(const SignInView&) = default;

    void OnEnable() override;
    // The staircase slides in the play loop's update, which runs before the
    // signs' (a sign is enabled after the loop), so a sign follows in the same
    // frame.
    void Update() override;

    // The sign's offset from its step's centre for a step whose centre is at
    // world x `stepX` on a screen whose right edge is at `screenHalfWidth`.
    float Shift(float stepX, float screenHalfWidth) const;

  private:
    void Fit();
};
