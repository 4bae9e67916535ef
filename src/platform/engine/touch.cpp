/*
 * Turns queued pointer events into hook calls on the components of touched objects. Deliver takes
 * the queue in order, Locate fixes the position in both screen and world units, and Press,
 * MoveHeld and Release then look up areas and send the hooks. The Pointer functions at the end
 * read the same state from the current scene.
 */
#include "platform/engine/touch.h"

#include "platform/engine/camera.h"
#include "platform/engine/object.h"
#include "platform/engine/physics.h"
#include "platform/engine/scene.h"

namespace engine {

namespace {

// The hook goes to the live components of the area's owner, not just to the area. The active check
// is made at sending time, since an earlier hook may have switched the object off.
void Send(TouchArea* area, void (Component::*hook)()) {
    if (area == nullptr) {
        return;
    }
    Object* o = area->Owner();
    if (!o->ActiveInHierarchy()) {
        return;
    }
    ForEachLiveComponent(o, [hook](Component& c) { (c.*hook)(); });
}

}  // namespace

void PointerInput::Locate(const Event& e) {
    if (e.world) {
        world_ = e.point;
        screen_ = Camera::MainWorldToScreen(e.point);
    } else {
        screen_ = e.point;
        world_ = Camera::MainScreenToWorld(e.point);
    }
}

void PointerInput::Deliver() {
    // The flags last from one delivery to the next. A press and its release in one batch leave
    // both set with Held() false.
    pressedThisFrame_ = false;
    releasedThisFrame_ = false;
    // Hooks may queue further events (tests driving input from a hook); those
    // wait for the next frame.
    delivering_.clear();
    // New events then land in the other vector, so the loop below never iterates over one that is
    // growing.
    std::swap(delivering_, queue_);
    for (const Event& e : delivering_) {
        switch (e.action) {
            case Action::Press:
                if (held_) {
                    // Must come before Locate, so that OnPointerUp still sees the old position.
                    Release();
                }
                Locate(e);
                Press();
                break;
            case Action::Move:
                Locate(e);
                if (held_) {
                    MoveHeld();
                }
                break;
            case Action::Release:
                if (!held_) {
                    break;
                }
                Locate(e);
                MoveHeld();
                Release();
                break;
        }
    }
}

void PointerInput::Press() {
    held_ = true;
    pressedThisFrame_ = true;
    TouchArea* area = Physics::OverlapPoint(world_);
    pressed_ = area;
    hover_ = area;
    Send(area, &Component::OnPointerDown);
}

void PointerInput::MoveHeld() {
    TouchArea* area = Physics::OverlapPoint(world_);
    TouchArea* previous = hover_.Get();
    if (area == previous) {
        return;
    }
    // Set before the hooks run, so they find the new state.
    hover_ = area;
    Send(previous, &Component::OnPointerExit);
    Send(area, &Component::OnPointerEnter);
}

void PointerInput::Release() {
    held_ = false;
    releasedThisFrame_ = true;
    // Taken out before the handles are cleared; the hook already sees the pointer as released.
    TouchArea* area = pressed_.Get();
    pressed_.Reset();
    hover_.Reset();
    Send(area, &Component::OnPointerUp);
}

namespace {
PointerInput* Current() {
    Scene* scene = Scene::Current();
    return scene ? &scene->Pointer() : nullptr;
}
}  // namespace

bool Pointer::Held() {
    return Current() && Current()->Held();
}
bool Pointer::PressedThisFrame() {
    return Current() && Current()->PressedThisFrame();
}
bool Pointer::ReleasedThisFrame() {
    return Current() && Current()->ReleasedThisFrame();
}
Vec2 Pointer::ScreenPosition() {
    return Current() ? Current()->ScreenPosition() : Vec2{};
}
Vec2 Pointer::WorldPosition() {
    return Current() ? Current()->WorldPosition() : Vec2{};
}

}  // namespace engine
