// What sprites and labels share: a tint with alpha and a place in the drawing
// order. Colour and alpha tweens act on every Drawable of their object.
#pragma once

#include "platform/engine/component.h"
#include "platform/system/math.h"

namespace engine {

class Drawable : public Component {
  public:
    Color color = Color::White();
    // Sorting layer first, then order within it; see draw_list.h.
    int sortingLayer = 0;
    int order = 0;

  protected:
    Drawable() = default;
    Drawable(const Drawable&) = default;
};

}  // namespace engine
