// Touch areas: the shapes that take the pointer (touch.h) and make trigger
// contacts (physics.h). Sizes are in the object's local units, so the area
// moves, turns and scales with its object. Areas on inactive objects, and
// disabled areas, touch nothing.
#pragma once

#include <array>

#include "platform/engine/component.h"
#include "platform/system/math.h"

namespace engine {

// An area's shape in world space: a circle, or a convex quadrilateral (a box
// under any rotation, scale or shear of its parents).
struct WorldShape {
    bool circle = false;
    Vec2 center;
    float radius = 0.0f;
    std::array<Vec2, 4> corners{};  // counter-clockwise unless mirrored

    bool Contains(Vec2 point) const;
    static bool Overlap(const WorldShape& a, const WorldShape& b);
};

class TouchArea : public Component {
  public:
    Vec2 offset;             // from the object's origin, local units
    bool isTrigger = false;  // takes part in trigger contacts as a trigger

    virtual WorldShape Shape() const = 0;
    bool ContainsPoint(Vec2 world) const { return Shape().Contains(world); }

  protected:
    TouchArea() = default;
    TouchArea(const TouchArea&) = default;

  private:
    void JoinScene(Scene& scene) override;
    void LeaveScene(Scene& scene) override;
};

class BoxArea final : public TouchArea {
  public:
    Vec2 size{1.0f, 1.0f};
    WorldShape Shape() const override;
};

class CircleArea final : public TouchArea {
  public:
    float radius = 0.5f;
    // The radius grows with the larger of the object's two world scales.
    WorldShape Shape() const override;
};

}  // namespace engine
