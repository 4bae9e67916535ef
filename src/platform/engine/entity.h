// Identity of scene objects and components. Every object and component owns one
// slot in a process-wide table; a slot's generation changes when its owner is
// destroyed, so an id kept elsewhere (inside a Handle) can tell that its target
// is gone without ever touching freed memory.
#pragma once

#include <cstdint>

namespace engine {

struct EntityId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  // 0 never names a live entity

    constexpr bool Valid() const { return generation != 0; }
    constexpr bool operator==(const EntityId&) const = default;
    constexpr std::uint64_t Key() const {
        return (static_cast<std::uint64_t>(index) << 32) | generation;
    }
};

class Entity {
  public:
    virtual ~Entity();

    EntityId Id() const { return id_; }

  protected:
    Entity();
    // A copy is a different entity: it gets its own slot (see CloneRemap for
    // how clones get theirs), never the id of what it was copied from.
    Entity(const Entity&);
    Entity& operator=(const Entity&) = delete;

  private:
    EntityId id_;
};

// The table behind every Handle. Main thread only, like the whole scene.
class EntityRegistry {
  public:
    // The live entity with this id, or null once it has been destroyed.
    static Entity* Lookup(EntityId id);
    // Takes a slot that resolves to nothing until an entity is constructed on
    // it; used to know a clone's ids before its components are copied.
    static EntityId Reserve();
    // How many slots are live (for tests and leak checks).
    static std::uint32_t LiveCount();
    // Gives back a reserved slot that never got its entity (a clone that
    // could not be completed).
    static void ReleaseReserved(EntityId id);

  private:
    friend class Entity;
    static EntityId Acquire(Entity* entity);
    static void Release(EntityId id);
};

// While a clone is being built, handles copied by the components' copy
// constructors are translated from the template's ids to the clone's. Outside a
// clone, Map returns its argument.
class CloneRemap {
  public:
    static bool Active() { return active_ != nullptr; }
    static EntityId Map(EntityId id);

    // Owned by the cloning code: the table of old-to-new ids, and the slot the
    // next constructed entity takes.
    struct Table;
    static void Begin(Table* table);
    static void End();
    static void SetNextId(EntityId id);

  private:
    friend class Entity;
    static EntityId TakeNextId();
    static Table* active_;
};

}  // namespace engine
