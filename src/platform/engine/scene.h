// The one scene: owns every object, runs the frame loop and holds the engine's
// per-scene services (routines, tweens, touch and triggers, drawing).
//
// One frame, always in this order:
//   1. clock: the frame count goes up by one, game time by dt
//   2. frame services' BeginFrame (HTTP pump, audio output; frame_service.h)
//   3. input events: the pointer presses, moves and releases queued since the
//      last frame, in the order they came (touch.h)
//   4. per-frame hooks: Start of components enabled since, then Update
//   5. timed routines waiting for seconds, the next frame or an HTTP call
//   6. tweens
//   7. trigger contacts: begin and end calls for pairs that started or stopped
//      overlapping (physics.h)
//   8. drawing: the draw list is built in depth order and handed to the renderer
//   9. routines waiting for the end of the frame
//  10. deferred destruction (and whatever OnDestroy destroys in turn)
//  11. frame services' EndFrame
// Before the first frame (while the scene is being built), hooks run as objects
// and components are created; routines started then wait from frame 1 on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/handle.h"
#include "platform/engine/object.h"
#include "platform/system/game_time.h"

namespace engine {

class Camera;
class Canvas;
class DrawList;
class Label;
class PhysicsWorld;
class PointerInput;
class Renderer;
class RoutineScheduler;
class Sprite;
class TouchArea;
class TweenManager;

class Scene {
  public:
    enum class Phase {
        Building,  // outside a frame: before the first one and between them
        Services,
        Input,
        Hooks,
        Routines,
        Tweens,
        Triggers,
        Drawing,
        EndOfFrame,
        Destruction,
        Quitting,
    };

    // Becomes the current scene (there is one at a time) and resets the clock.
    // Creates the "Main Camera" object with its Camera.
    Scene();
    // Tears everything down: OnDisable and OnDestroy for every object (run Quit
    // first for OnApplicationQuit).
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The live scene, or null.
    static Scene* Current() { return current_; }

    // Runs one frame of `dt` seconds (see the order above).
    void Step(double dt);

    // OnApplicationQuit for every awoken component (pre-order over the roots,
    // components in the order added); only the first call does anything.
    void Quit();
    bool HasQuit() const { return quit_; }

    Phase CurrentPhase() const { return phase_; }

    std::size_t RootCount() const { return roots_.size(); }
    Object* Root(std::size_t index) const {
        return index < roots_.size() ? roots_[index].get() : nullptr;
    }

    RoutineScheduler& Routines() { return *routines_; }
    TweenManager& Tweens() { return *tweens_; }
    PhysicsWorld& Physics() { return *physics_; }
    PointerInput& Pointer() { return *pointer_; }

    // The drawing target; null draws nothing (the list is still built).
    void SetRenderer(Renderer* renderer) { renderer_ = renderer; }
    Renderer* GetRenderer() const { return renderer_; }
    const DrawList& LastDrawList() const { return *drawList_; }
    // Builds the draw list now (normally done by the drawing phase).
    const DrawList& BuildDrawList();

    // The first live camera (the one the scene created unless it was removed).
    Camera* MainCamera() const;
    const std::vector<Camera*>& Cameras() const { return cameras_; }
    const std::vector<Canvas*>& Canvases() const { return canvases_; }
    const std::vector<Sprite*>& Sprites() const { return sprites_; }
    const std::vector<Label*>& Labels() const { return labels_; }

    // Components currently in the update list (for tests and benchmarks).
    std::size_t UpdateListSize() const { return updateCount_; }

  private:
    friend class Object;
    friend class Component;
    friend class Camera;
    friend class Canvas;
    friend class Sprite;
    friend class Label;
    friend class TouchArea;
    friend Object* Instantiate(const Object& original, Object* parent);
    friend void Destroy(Object* object);
    friend void Destroy(Component* component);

    // Hook machinery (scene_lifecycle.cpp).
    void AddRoot(std::unique_ptr<Object> object);
    std::unique_ptr<Object> DetachObject(Object* object);
    void ActivateComponent(Component* component);  // Awake if due, then OnEnable
    void DeactivateComponent(Component* component);
    void RefreshHierarchy(Object* object);  // after activeSelf or parent changed
    void QueueDestroy(Object* object);
    void QueueDestroy(Component* component);
    void DestroyNow(Object* object);
    void DestroyNow(Component* component);
    void RunDestruction();
    void RunHooks();
    void CompactUpdateList();
    Object* CloneTree(const Object& original, Object* parent);
    std::uint64_t NextSerial() { return ++serial_; }

    static Scene* current_;

    std::vector<std::unique_ptr<Object>> roots_;
    std::vector<Component*> updateList_;
    std::size_t updateCount_ = 0;
    bool updateHoles_ = false;
    std::vector<Handle<Component>> startList_;
    std::vector<Handle<Component>> startScratch_;
    std::vector<Handle<Object>> destroyObjects_;
    std::vector<Handle<Component>> destroyComponents_;

    std::vector<Camera*> cameras_;
    std::vector<Canvas*> canvases_;
    std::vector<Sprite*> sprites_;
    std::vector<Label*> labels_;

    std::unique_ptr<RoutineScheduler> routines_;
    std::unique_ptr<TweenManager> tweens_;
    std::unique_ptr<PhysicsWorld> physics_;
    std::unique_ptr<PointerInput> pointer_;
    std::unique_ptr<DrawList> drawList_;
    Renderer* renderer_ = nullptr;

    Phase phase_ = Phase::Building;
    bool quit_ = false;
    bool tearingDown_ = false;
    std::uint64_t serial_ = 0;
};

}  // namespace engine
