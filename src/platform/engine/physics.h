// Queries over the touch areas, and the trigger contacts run every frame.
//
// "Topmost" at a point: of the live areas containing it, the one nearest the
// camera, that is with the smallest world z (the camera sits at negative z
// and looks towards positive z); on equal z, the one whose object draws on top
// (highest sorting layer, then order, of a sprite or label on the same object);
// then the one created last.
//
// Trigger contacts: each frame (trigger phase) every pair of live areas on
// different objects of which at least one isTrigger is tested for overlap.
// For a pair that ends, OnTriggerExit runs first, then for a pair that
// begins, OnTriggerEnter; each on every enabled component of both objects,
// with the other side's area as argument. A pair ends when the shapes stop
// overlapping or one side is disabled or deactivated; when one side is
// destroyed, the other side gets no exit call (there is no area left to pass).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/touch_area.h"
#include "platform/system/math.h"

namespace engine {

class Physics {
  public:
    static TouchArea* OverlapPoint(Vec2 world);
    // Every live area containing the point, topmost first.
    static void OverlapPointAll(Vec2 world, std::vector<TouchArea*>& out);
    // Whether trigger areas take part in OverlapPoint and in the pointer.
    static bool queriesHitTriggers;
};

class PhysicsWorld {
  public:
    PhysicsWorld();

    TouchArea* OverlapPoint(Vec2 world) const;
    void OverlapPointAll(Vec2 world, std::vector<TouchArea*>& out) const;
    void RunTriggerPhase();
    const std::vector<TouchArea*>& Areas() const { return areas_; }
    std::size_t ContactCount() const { return previous_.size(); }

  private:
    friend class TouchArea;
    struct Contact {
        std::uint64_t keyA;
        std::uint64_t keyB;
        Handle<TouchArea> a;
        Handle<TouchArea> b;
        bool operator<(const Contact& o) const {
            return keyA != o.keyA ? keyA < o.keyA : keyB < o.keyB;
        }
        bool SameAs(const Contact& o) const { return keyA == o.keyA && keyB == o.keyB; }
    };

    std::vector<TouchArea*> areas_;
    std::vector<WorldShape> shapes_;
    std::vector<Contact> previous_;
    std::vector<Contact> current_;
    std::vector<Contact> ended_;
    std::vector<Contact> begun_;
};

// Runs a hook on every enabled component of an object; used by the pointer
// and the trigger phase, safe against hooks that add components.
template <class Fn>
void ForEachLiveComponent(Object* object, Fn&& fn) {
    for (std::size_t i = 0; i < object->ComponentCount(); ++i) {
        Component* c = object->ComponentAt(i);
        if (c && c->IsActiveAndEnabled()) {
            fn(*c);
        }
    }
}

}  // namespace engine
