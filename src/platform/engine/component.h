// Components: the behaviour attached to scene objects.
//
// Game components derive from engine::Component, override the hooks they need
// (public, with `override`) and are added with Object::AddComponent<T>().
//
// Hook order, the one rule everything else follows:
// - Awake: once, when the component's object is (or first becomes) active in
//   the hierarchy; for a component added to an active object, inside
//   AddComponent. Awake runs whether or not the component is enabled.
// - OnEnable: right after Awake (same component, before the next component's
//   Awake), and each time later that the component becomes enabled while its
//   object is active in the hierarchy.
// - Start: once, before the first Update, at the start of the per-frame hooks
//   phase of the first frame in which the component is enabled (a component
//   enabled during the hooks phase starts in the next frame).
// - Update: every frame, in the per-frame hooks phase, for enabled components of
//   active objects, in the order they were (last) enabled.
// - OnDisable: when the component is disabled, its object or an ancestor is
//   deactivated, or before OnDestroy when it is destroyed while enabled. Its
//   routines are stopped just before OnDisable, so OnDisable may bring the
//   component back (and start new ones).
// - OnDestroy: when the component (or its object) is destroyed, at the end of
//   the frame, only for components that had their Awake.
// - OnApplicationQuit: once for every awoken component when the host quits,
//   before the scene is torn down (teardown then runs OnDisable/OnDestroy).
// Activating or deactivating an object walks its subtree parent before
// children (pre-order) and each object's components in the order added; a
// child that is itself inactive is skipped with its subtree. Destroying an
// object first runs OnDisable over the subtree in that order, then OnDestroy
// over the subtree in that order.
//
// Pointer hooks run for every enabled component of the object that carries the
// touch area: OnPointerDown when the pointer is pressed over the area,
// OnPointerUp when the pointer that pressed it is released (wherever that is:
// ask Physics::OverlapPoint what lies under the release point), and
// OnPointerEnter/OnPointerExit while the pointer is held and moves onto or off
// an area. Trigger hooks run for both sides of a contact (see physics.h).
//
// Cloning (Instantiate) copies components with their copy constructor; see
// handle.h for how references are remapped. Named operations and routines are
// not copied: register operations in Awake, which the clone runs again.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/entity.h"
#include "platform/engine/handle.h"
#include "platform/engine/routine.h"

namespace engine {

class Object;
class Scene;
class TouchArea;

class Component : public Entity {
  public:
    ~Component() override;

    // The object this component is attached to; valid for the component's
    // whole life.
    Object* Owner() const { return owner_; }
    // The owner's name, for log lines.
    const std::string& Name() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, on an object active in the hierarchy, and not yet destroyed.
    bool IsActiveAndEnabled() const { return live_; }

    // Hooks; see the order above.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}
    virtual void OnPointerDown() {}
    virtual void OnPointerUp() {}
    virtual void OnPointerEnter() {}
    virtual void OnPointerExit() {}
    virtual void OnTriggerEnter(TouchArea& other) { (void)other; }
    virtual void OnTriggerExit(TouchArea& other) { (void)other; }

    // Same as on the owner.
    template <class T>
    T* GetComponent() const;

    // Routines (routine.h). Starting one on a component that is not active and
    // enabled logs a warning and starts nothing (returns 0).
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();

    // Named operations, called by name by tween completions and by
    // Object::Invoke. A later registration under the same name replaces the
    // earlier one.
    void RegisterOperation(std::string name, std::function<void()> operation);
    // Runs the named operation if this component registered it.
    bool InvokeOperation(std::string_view name);
    bool HasOperation(std::string_view name) const;

    // The component's type name, for log lines.
    const char* TypeName() const { return typeName_; }

  protected:
    Component() = default;
    // Copies what a clone must have: the enabled flag. Owner, hook state,
    // routines and operations belong to the new component alone.
    Component(const Component& other);
    Component& operator=(const Component&) = delete;

  private:
    friend class Object;
    friend class Scene;

    // For the engine's own components (sprites, labels, touch areas, cameras,
    // canvases) to join and leave the scene's lists as they go live; runs just
    // before OnEnable and just before OnDisable, whatever the subclass overrides.
    virtual void JoinScene(Scene& scene) { (void)scene; }
    virtual void LeaveScene(Scene& scene) { (void)scene; }

    using CloneFunction = Component* (*)(const Component&);

    Object* owner_ = nullptr;
    const char* typeName_ = "Component";
    CloneFunction clone_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false;  // OnEnable ran and OnDisable has not
    bool destroyPending_ = false;
    bool destroyed_ = false;
    bool wantsUpdate_ = true;
    bool startPending_ = false;
    std::size_t updateIndex_ = 0;
    std::vector<std::pair<std::string, std::function<void()>>> operations_;
};

}  // namespace engine

// Objects and components are used together; either header brings both.
#include "platform/engine/object.h"
