// The one pointer of a phone. Hosts queue presses, moves and releases (in
// screen pixels or world units); the input phase of the next frame delivers
// them in order:
// - press: the topmost touch area at the point (physics.h) gets OnPointerDown
//   and becomes the pressed area; a press while already pressed first
//   releases at the last position.
// - move while pressed: when the topmost area under the pointer changes, the
//   area it left gets OnPointerExit and the new one OnPointerEnter. Moves
//   while not pressed only update the position (a phone has no hovering).
// - release: after the move to the release point, the pressed area gets
//   OnPointerUp, wherever the pointer is then, so it can always clear its
//   pressed look; whether the release counts as a click is for it to decide
//   (the area under the release point: Physics::OverlapPoint).
#pragma once

#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/touch_area.h"
#include "platform/system/math.h"

namespace engine {

class PointerInput {
  public:
    enum class Action { Press, Move, Release };
    struct Event {
        Action action;
        Vec2 point;
        bool world;  // point in world units instead of screen pixels
    };

    PointerInput() { queue_.reserve(16); }

    void Queue(Action action, Vec2 point, bool world) { queue_.push_back({action, point, world}); }
    // The input phase.
    void Deliver();

    bool Held() const { return held_; }
    bool PressedThisFrame() const { return pressedThisFrame_; }
    bool ReleasedThisFrame() const { return releasedThisFrame_; }
    Vec2 ScreenPosition() const { return screen_; }
    Vec2 WorldPosition() const { return world_; }
    TouchArea* PressedArea() const { return pressed_.Get(); }

  private:
    void Locate(const Event& e);
    void Press();
    void MoveHeld();
    void Release();

    std::vector<Event> queue_;
    std::vector<Event> delivering_;
    bool held_ = false;
    bool pressedThisFrame_ = false;
    bool releasedThisFrame_ = false;
    Vec2 screen_;
    Vec2 world_;
    Handle<TouchArea> pressed_;
    Handle<TouchArea> hover_;
};

// The game's view of the pointer, for the current scene.
class Pointer {
  public:
    static bool Held();
    static bool PressedThisFrame();
    static bool ReleasedThisFrame();
    static Vec2 ScreenPosition();
    static Vec2 WorldPosition();
};

}  // namespace engine
