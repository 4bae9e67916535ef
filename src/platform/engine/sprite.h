// A textured quad. Data only: the hosts' renderers draw it from the draw list.
#pragma once

#include <string>

#include "platform/engine/drawable.h"
#include "platform/system/math.h"

namespace engine {

// An image region: which texture (by asset name), which part of it, where its
// pivot lies and how many of its pixels make one world unit. Copied freely,
// like the sprite tables the scene is authored with.
struct SpriteImage {
    std::string texture;     // asset name, e.g. "art/step"
    Rect rect;               // pixels in the texture; empty = the whole texture
    Vec2 pivot{0.5f, 0.5f};  // 0..1 from the region's left and bottom edge
    float pixelsPerUnit = 100.0f;

    bool Empty() const { return texture.empty(); }
    bool operator==(const SpriteImage&) const = default;
};

class Sprite : public Drawable {
  public:
    SpriteImage image;
    bool flipX = false;
    bool flipY = false;

  private:
    void JoinScene(Scene& scene) override;
    void LeaveScene(Scene& scene) override;
};

}  // namespace engine
