// The frame's drawing, built by the scene's drawing phase from every live
// sprite and label, sorted back to front:
//   1. sorting layer (the world's sprites use 0 unless set, UI layers 1)
//   2. the UI layer's sortingOrder (0 for items not on a UI layer)
//   3. the item's own order
//   4. depth: larger world z (farther from the camera) first; ignored on UI
//      layers, which draw in order like a page
//   5. creation order of the object (earlier first)
#pragma once

#include <cstdint>
#include <vector>

#include "platform/system/math.h"

namespace engine {

class Label;
class Sprite;

struct DrawItem {
    enum class Kind { Sprite, Label };
    Kind kind = Kind::Sprite;
    const Sprite* sprite = nullptr;
    const Label* label = nullptr;
    // Maps the item's content, measured in pixels around the object's origin
    // (a sprite's region around its pivot, a label's box around its centre),
    // to world units. World items carry the 1 / pixels-per-unit factor; on a
    // UI layer a pixel already is a local unit.
    Affine2 transform;
    float z = 0.0f;
    Color color;  // the item's tint
    int layer = 0;
    int layerOrder = 0;
    int order = 0;
    bool onCanvas = false;
    std::uint64_t serial = 0;
};

struct RenderView {
    int screenWidth = 0;
    int screenHeight = 0;
    Vec2 cameraCenter;
    float halfHeight = 0.0f;  // world units
    float halfWidth = 0.0f;
    Affine2 worldToScreen;  // world units to screen pixels (origin top-left, y down)
    Color background = Color::Black();
};

class DrawList {
  public:
    DrawList() { items.reserve(256); }
    std::vector<DrawItem> items;
    RenderView view;
    std::uint64_t frame = 0;
};

}  // namespace engine
