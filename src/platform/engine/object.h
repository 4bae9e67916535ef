// Scene objects: a name, a transform, an active flag, child objects and
// components. Objects are owned by the scene (roots) or by their parent; code
// holds them through Handle<Object> or, within one call, a raw pointer.
//
// Transform: local position (x, y, z), rotation about z in degrees and scale
// (x, y), relative to the parent. World values compose down the hierarchy;
// z only adds up (it orders drawing and touch, see physics.h and draw_list.h).
//
// Destruction is deferred: Destroy marks the object (or component), which lives
// on, reachable, until the deferred-destruction phase at the end of the frame.
// Then its hooks run (see component.h), every handle to it and to its
// components reads as empty, and its memory is freed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/entity.h"
#include "platform/engine/handle.h"
#include "platform/system/math.h"

namespace engine {

class Scene;

class Object final : public Entity {
  public:
    // Creates an active object in the current scene, as the last child of
    // `parent` (or as a root). The scene must exist.
    static Object* Create(std::string name, Object* parent = nullptr);

    ~Object() override;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // --- transform
    Vec3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(Vec3 position) { localPosition_ = position; }
    float LocalRotationZ() const { return localRotationZ_; }
    void SetLocalRotationZ(float degrees) { localRotationZ_ = degrees; }
    Vec2 LocalScale() const { return localScale_; }
    void SetLocalScale(Vec2 scale) { localScale_ = scale; }

    Vec3 Position() const;  // world
    void SetPosition(Vec3 world);
    float RotationZ() const;  // world, degrees
    void SetRotationZ(float degrees);
    Vec2 LossyScale() const;  // world scale, ignoring any shear of the parents

    // Local-to-world for x and y; z is Position().z.
    Affine2 LocalToWorld() const;
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;

    // --- hierarchy
    Object* Parent() const { return parent_; }
    // Moves the object under `parent` (null: to the roots), as its last child.
    // With worldPositionStays the world position, rotation and scale are kept;
    // otherwise the local values are. Activation hooks run if the move changes
    // whether the object is active in the hierarchy. Refuses (with a warning) a
    // parent inside the object's own subtree.
    void SetParent(Object* parent, bool worldPositionStays = true);
    std::size_t ChildCount() const { return children_.size(); }
    Object* Child(std::size_t index) const {
        return index < children_.size() ? children_[index].get() : nullptr;
    }
    std::size_t SiblingIndex() const;
    // A descendant by path of child names ("Panel/Button"); the first child of
    // each name; inactive ones included. Null when absent.
    Object* Find(std::string_view path) const;
    // The first object in the scene (pre-order over the roots) with this name,
    // or for a path "Root/Child" the object at that path from a root of that
    // name; active in the hierarchy only. Null when absent.
    static Object* FindInScene(std::string_view nameOrPath);

    // --- activation
    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    // --- components
    // Creates a T, attaches it and, if the object is active in the hierarchy,
    // runs its Awake and OnEnable before returning.
    template <class T, class... Args>
    T* AddComponent(Args&&... args);
    // The first component of type T (or derived from T); null when none.
    template <class T>
    T* GetComponent() const;
    template <class T>
    void GetComponents(std::vector<T*>& out) const;
    // Searches this object, then its descendants in pre-order.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    std::size_t ComponentCount() const { return components_.size(); }
    Component* ComponentAt(std::size_t index) const {
        return index < components_.size() ? components_[index].get() : nullptr;
    }

    // Calls the named operation on the first component of this object that
    // registered it. Returns false (and runs nothing) when none did.
    bool Invoke(std::string_view operation);

    // True once Destroy was called (the object is gone at the end of the frame).
    bool DestroyPending() const { return destroyPending_; }

    // A serial number in creation order (clones included), used to break ties.
    std::uint64_t Serial() const { return serial_; }

  private:
    friend class Scene;
    friend class Component;
    friend void Destroy(Object* object);
    friend void Destroy(Component* component);
    Object(std::string name, Scene* scene);

    void AttachComponent(std::unique_ptr<Component> component, const char* typeName,
                         Component::CloneFunction clone, bool wantsUpdate);
    template <class T>
    static bool FindInChildren(const Object* object, bool includeInactive, T** found);
    template <class T>
    static void CollectInChildren(const Object* object, bool includeInactive, std::vector<T*>& out);

    Scene* scene_;
    std::string name_;
    Vec3 localPosition_;
    float localRotationZ_ = 0.0f;
    Vec2 localScale_{1.0f, 1.0f};
    Object* parent_ = nullptr;
    std::vector<std::unique_ptr<Object>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyPending_ = false;
    std::uint64_t serial_ = 0;
};

// Clones `original` with its whole subtree, components and their fields (see
// handle.h for the reference rule) as the last child of `parent` (null: a root),
// keeping the original's local transform and active flags. The clone's name is
// the original's. Hooks run as for objects created active.
Object* Instantiate(const Object& original, Object* parent = nullptr);
// Same, then places the clone at this world position.
Object* Instantiate(const Object& original, Vec3 worldPosition, Object* parent);

// Deferred to the end of the frame; safe to call twice or on a null pointer.
void Destroy(Object* object);
void Destroy(Component* component);
template <class T>
void Destroy(const Handle<T>& handle) {
    Destroy(handle.Get());
}

// ---------------------------------------------------------------------------

namespace detail {
template <class T>
constexpr bool OverridesUpdate() {
    if constexpr (requires { &T::Update; }) {
        return !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
    } else {
        return true;
    }
}
template <class T>
Component* CloneComponent(const Component& original) {
    if constexpr (std::is_copy_constructible_v<T>) {
        return new T(static_cast<const T&>(original));
    } else {
        (void)original;
        return nullptr;
    }
}
template <class T>
const char* ComponentTypeName() {
    // The compiler's function signature carries the type's readable name.
    return __PRETTY_FUNCTION__;
}
}  // namespace detail

template <class T, class... Args>
T* Object::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "components derive from engine::Component");
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    Component::CloneFunction clone =
        std::is_copy_constructible_v<T> ? &detail::CloneComponent<T> : nullptr;
    AttachComponent(std::move(component), detail::ComponentTypeName<T>(), clone,
                    detail::OverridesUpdate<T>());
    return raw;
}

template <class T>
T* Object::GetComponent() const {
    for (const auto& component : components_) {
        if (component->destroyed_) {
            continue;
        }
        if (T* typed = dynamic_cast<T*>(component.get())) {
            return typed;
        }
    }
    return nullptr;
}

template <class T>
void Object::GetComponents(std::vector<T*>& out) const {
    for (const auto& component : components_) {
        if (T* typed = dynamic_cast<T*>(component.get()); typed && !component->destroyed_) {
            out.push_back(typed);
        }
    }
}

template <class T>
bool Object::FindInChildren(const Object* object, bool includeInactive, T** found) {
    if (!includeInactive && !object->activeInHierarchy_) {
        return false;
    }
    if (T* typed = object->GetComponent<T>()) {
        *found = typed;
        return true;
    }
    for (const auto& child : object->children_) {
        if (FindInChildren<T>(child.get(), includeInactive, found)) {
            return true;
        }
    }
    return false;
}

template <class T>
T* Object::GetComponentInChildren(bool includeInactive) const {
    T* found = nullptr;
    FindInChildren<T>(this, includeInactive, &found);
    return found;
}

template <class T>
void Object::CollectInChildren(const Object* object, bool includeInactive, std::vector<T*>& out) {
    if (!includeInactive && !object->activeInHierarchy_) {
        return;
    }
    object->GetComponents<T>(out);
    for (const auto& child : object->children_) {
        CollectInChildren<T>(child.get(), includeInactive, out);
    }
}

template <class T>
void Object::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    CollectInChildren<T>(this, includeInactive, out);
}

template <class T>
T* Component::GetComponent() const {
    return owner_->GetComponent<T>();
}

}  // namespace engine
