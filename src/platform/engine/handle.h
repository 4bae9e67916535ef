// Checked references to scene objects and components.
//
// A Handle<T> reads as empty (false, Get() == nullptr) once its target has been
// destroyed, so a component may keep references to others across frames without
// ever reaching a destroyed one. Destruction is deferred to the end of the frame
// (see Object::Destroy), so a handle still reads as its target until then.
//
// Rule for component authors: every reference from a component to a scene
// object or component is a Handle (alone, in a std::vector, std::array or any
// copyable member); raw pointers to scene entities must not be kept in fields.
// When an object tree is cloned (Instantiate), the components are copied with
// their copy constructors, and every Handle copied that way which points into
// the template's tree is remapped to the matching object or component of the
// clone; handles to anything outside the tree keep their target. Assignment
// (operator=) never remaps, only copy construction during a clone does.
#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>

#include "platform/engine/entity.h"

namespace engine {

template <class T>
class Handle {
  public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* target) : id_(target ? static_cast<const Entity*>(target)->Id() : EntityId{}) {}
    Handle(const Handle& other)
        : id_(CloneRemap::Active() ? CloneRemap::Map(other.id_) : other.id_) {}
    Handle& operator=(const Handle& other) {
        id_ = other.id_;
        return *this;
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> Handle(const Handle<U>& other)
        : id_(CloneRemap::Active() ? CloneRemap::Map(other.Id()) : other.Id()) {}

    // Null once the target is destroyed.
    T* Get() const { return static_cast<T*>(EntityRegistry::Lookup(id_)); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }

    EntityId Id() const { return id_; }
    void Reset() { id_ = {}; }

    // Two handles are equal when they were made from the same target (an
    // emptied handle still equals the others made from the same target).
    bool operator==(const Handle& other) const { return id_ == other.id_; }
    bool operator==(const T* target) const { return Get() == target; }

  private:
    EntityId id_;
};

}  // namespace engine

template <class T>
struct std::hash<engine::Handle<T>> {
    std::size_t operator()(const engine::Handle<T>& h) const noexcept {
        return std::hash<std::uint64_t>()(h.Id().Key());
    }
};
