#include "platform/engine/entity.h"

#include <unordered_map>
#include <vector>

#include "platform/engine/clone_table.h"

namespace engine {

namespace {

struct Slot {
    Entity* entity = nullptr;
    std::uint32_t generation = 1;
    bool taken = false;
};

struct Table {
    std::vector<Slot> slots;
    std::vector<std::uint32_t> freeList;
    std::uint32_t live = 0;
};

// Never destroyed: objects that other statics hold (an ad network's views,
// say) still let go of their entities while the program exits, after this
// file's own statics would be gone.
Table& Slots() {
    static Table* const table = new Table;
    return *table;
}

std::uint32_t TakeSlot() {
    Table& t = Slots();
    std::uint32_t index;
    if (!t.freeList.empty()) {
        index = t.freeList.back();
        t.freeList.pop_back();
    } else {
        index = static_cast<std::uint32_t>(t.slots.size());
        t.slots.push_back({});
    }
    t.slots[index].taken = true;
    ++t.live;
    return index;
}

}  // namespace

CloneRemap::Table* CloneRemap::active_ = nullptr;
static EntityId g_nextId;

Entity::Entity() {
    const EntityId reserved = CloneRemap::TakeNextId();
    if (reserved.Valid()) {
        Slots().slots[reserved.index].entity = this;
        id_ = reserved;
    } else {
        id_ = EntityRegistry::Acquire(this);
    }
}

Entity::Entity(const Entity&) : Entity() {}

Entity::~Entity() {
    EntityRegistry::Release(id_);
}

Entity* EntityRegistry::Lookup(EntityId id) {
    const Table& t = Slots();
    if (id.index >= t.slots.size()) {
        return nullptr;
    }
    const Slot& slot = t.slots[id.index];
    return slot.generation == id.generation ? slot.entity : nullptr;
}

EntityId EntityRegistry::Reserve() {
    const std::uint32_t index = TakeSlot();
    return {index, Slots().slots[index].generation};
}

EntityId EntityRegistry::Acquire(Entity* entity) {
    const std::uint32_t index = TakeSlot();
    Slot& slot = Slots().slots[index];
    slot.entity = entity;
    return {index, slot.generation};
}

void EntityRegistry::Release(EntityId id) {
    Table& t = Slots();
    if (id.index >= t.slots.size()) {
        return;
    }
    Slot& slot = t.slots[id.index];
    if (!slot.taken || slot.generation != id.generation) {
        return;
    }
    slot.entity = nullptr;
    slot.taken = false;
    // Generation 0 means "no entity", so it is skipped when the counter wraps.
    slot.generation = slot.generation + 1 == 0 ? 1 : slot.generation + 1;
    t.freeList.push_back(id.index);
    --t.live;
}

std::uint32_t EntityRegistry::LiveCount() {
    return Slots().live;
}

void EntityRegistry::ReleaseReserved(EntityId id) {
    if (Lookup(id) == nullptr) {
        Release(id);
    }
}

EntityId CloneRemap::Map(EntityId id) {
    if (active_ == nullptr) {
        return id;
    }
    auto it = active_->map.find(id.Key());
    return it == active_->map.end() ? id : it->second;
}

void CloneRemap::Begin(Table* table) {
    active_ = table;
}
void CloneRemap::End() {
    active_ = nullptr;
}
void CloneRemap::SetNextId(EntityId id) {
    g_nextId = id;
}

EntityId CloneRemap::TakeNextId() {
    const EntityId id = g_nextId;
    g_nextId = {};
    return id;
}

}  // namespace engine
