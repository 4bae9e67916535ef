// The hook machinery of the scene: activation walks, deferred destruction and
// cloning. The order rules live in component.h.
#include <algorithm>

#include "platform/engine/clone_table.h"
#include "platform/engine/routine_scheduler.h"
#include "platform/engine/scene.h"
#include "platform/system/log.h"

namespace engine {

void Scene::AddRoot(std::unique_ptr<Object> object) {
    object->parent_ = nullptr;
    roots_.push_back(std::move(object));
}

std::unique_ptr<Object> Scene::DetachObject(Object* object) {
    auto& siblings = object->parent_ ? object->parent_->children_ : roots_;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if (it->get() == object) {
            std::unique_ptr<Object> owned = std::move(*it);
            siblings.erase(it);
            return owned;
        }
    }
    return nullptr;
}

void Scene::ActivateComponent(Component* c) {
    Object* o = c->owner_;
    if (c->destroyed_ || !o->activeInHierarchy_) {
        return;
    }
    if (!c->awoken_) {
        c->awoken_ = true;
        c->Awake();
    }
    // Awake may have disabled the component or deactivated its object.
    if (!c->enabled_ || c->live_ || c->destroyed_ || !o->activeInHierarchy_) {
        return;
    }
    c->live_ = true;
    if (c->wantsUpdate_) {
        c->updateIndex_ = updateList_.size();
        updateList_.push_back(c);
        ++updateCount_;
    }
    if (!c->started_ && !c->startPending_) {
        c->startPending_ = true;
        startList_.emplace_back(c);
    }
    c->JoinScene(*this);
    c->OnEnable();
}

void Scene::DeactivateComponent(Component* c) {
    if (!c->live_) {
        return;
    }
    c->live_ = false;
    if (c->wantsUpdate_ && c->updateIndex_ < updateList_.size() &&
        updateList_[c->updateIndex_] == c) {
        updateList_[c->updateIndex_] = nullptr;
        updateHoles_ = true;
        --updateCount_;
    }
    // Out of the scene's lists and its routines stopped before OnDisable runs:
    // a hook that activates the component again from there (its parent shown
    // again, say) joins it afresh, and its new routines are the ones that stay.
    c->LeaveScene(*this);
    routines_->StopAll(c);
    c->OnDisable();
}

namespace {

// Marks the subtree's new state and lists, pre-order, the objects whose state
// changed. Children that are inactive themselves keep their (inactive) state.
void Mark(Object* object, bool active, std::vector<Handle<Object>>& changed, bool (*self)(Object*),
          void (*set)(Object*, bool), std::size_t (*count)(Object*),
          Object* (*child)(Object*, std::size_t)) {
    set(object, active);
    changed.emplace_back(object);
    for (std::size_t i = 0; i < count(object); ++i) {
        Object* c = child(object, i);
        if (self(c)) {
            Mark(c, active, changed, self, set, count, child);
        }
    }
}

}  // namespace

void Scene::RefreshHierarchy(Object* object) {
    const bool want =
        object->activeSelf_ && (!object->parent_ || object->parent_->activeInHierarchy_);
    if (want == object->activeInHierarchy_) {
        return;
    }
    std::vector<Handle<Object>> changed;
    Mark(
        object, want, changed, [](Object* o) { return o->activeSelf_; },
        [](Object* o, bool a) { o->activeInHierarchy_ = a; },
        [](Object* o) { return o->children_.size(); },
        [](Object* o, std::size_t i) { return o->children_[i].get(); });
    for (const Handle<Object>& handle : changed) {
        Object* o = handle.Get();
        // A hook earlier in the walk may have flipped this object back.
        if (o == nullptr || o->activeInHierarchy_ != want) {
            continue;
        }
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (want) {
                ActivateComponent(c);
            } else {
                DeactivateComponent(c);
            }
            if (o->activeInHierarchy_ != want) {
                break;
            }
        }
    }
}

void Scene::QueueDestroy(Object* object) {
    if (object->destroyPending_) {
        return;
    }
    object->destroyPending_ = true;
    destroyObjects_.emplace_back(object);
}

void Scene::QueueDestroy(Component* component) {
    if (component->destroyPending_ || component->destroyed_) {
        return;
    }
    component->destroyPending_ = true;
    destroyComponents_.emplace_back(component);
}

void Scene::RunDestruction() {
    std::vector<Handle<Object>> objects;
    std::vector<Handle<Component>> components;
    while (!destroyObjects_.empty() || !destroyComponents_.empty()) {
        objects.clear();
        components.clear();
        std::swap(objects, destroyObjects_);
        std::swap(components, destroyComponents_);
        for (const Handle<Component>& handle : components) {
            if (Component* c = handle.Get()) {
                DestroyNow(c);
            }
        }
        for (const Handle<Object>& handle : objects) {
            if (Object* o = handle.Get()) {
                DestroyNow(o);
            }
        }
    }
    // Swap the emptied buffers back so their capacity is kept for next frame.
    std::swap(objects, destroyObjects_);
    std::swap(components, destroyComponents_);
    destroyObjects_.clear();
    destroyComponents_.clear();
}

void Scene::DestroyNow(Component* c) {
    DeactivateComponent(c);
    if (c->awoken_ && !c->destroyed_) {
        c->destroyed_ = true;
        c->OnDestroy();
    }
    c->destroyed_ = true;
    routines_->StopAll(c);
    Object* o = c->owner_;
    auto it = std::find_if(o->components_.begin(), o->components_.end(),
                           [c](const auto& p) { return p.get() == c; });
    if (it != o->components_.end()) {
        std::unique_ptr<Component> doomed = std::move(*it);
        o->components_.erase(it);
    }
}

void Scene::DestroyNow(Object* object) {
    std::vector<Handle<Object>> subtree;
    std::vector<Object*> stack{object};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        o->destroyPending_ = true;
        subtree.emplace_back(o);
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) {
            stack.push_back(it->get());
        }
    }
    // OnDisable over the subtree, as if it were deactivated...
    for (const Handle<Object>& handle : subtree) {
        if (Object* o = handle.Get()) {
            o->activeInHierarchy_ = false;
        }
    }
    for (const Handle<Object>& handle : subtree) {
        if (Object* o = handle.Get()) {
            for (std::size_t i = 0; i < o->components_.size(); ++i) {
                DeactivateComponent(o->components_[i].get());
            }
        }
    }
    // ...then OnDestroy over it.
    for (const Handle<Object>& handle : subtree) {
        if (Object* o = handle.Get()) {
            for (std::size_t i = 0; i < o->components_.size(); ++i) {
                Component* c = o->components_[i].get();
                if (c->awoken_ && !c->destroyed_) {
                    c->destroyed_ = true;
                    c->OnDestroy();
                }
            }
        }
    }
    Object* o = object;
    if (o == nullptr) {
        return;
    }
    for (const Handle<Object>& handle : subtree) {
        if (Object* each = handle.Get()) {
            for (auto& c : each->components_) {
                c->destroyed_ = true;
                DeactivateComponent(c.get());  // anything re-enabled by OnDestroy
                routines_->StopAll(c.get());
            }
        }
    }
    std::unique_ptr<Object> owned = DetachObject(o);
    owned.reset();
}

Object* Scene::CloneTree(const Object& original, Object* parent) {
    // Pass 1: every object and component of the template gets its clone's id,
    // so that handles copied in pass 2 can point at parts not yet copied.
    CloneRemap::Table table;
    std::vector<const Object*> objects;
    std::vector<const Object*> stack{&original};
    while (!stack.empty()) {
        const Object* o = stack.back();
        stack.pop_back();
        objects.push_back(o);
        table.map[o->Id().Key()] = EntityRegistry::Reserve();
        for (const auto& c : o->components_) {
            if (!c->destroyed_) {
                table.map[c->Id().Key()] = EntityRegistry::Reserve();
            }
        }
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) {
            stack.push_back(it->get());
        }
    }

    // Pass 2: copy, parents before children.
    std::unique_ptr<Object> root;
    CloneRemap::Begin(&table);
    for (const Object* o : objects) {
        CloneRemap::SetNextId(table.map[o->Id().Key()]);
        std::unique_ptr<Object> copy(new Object(o->name_, this));
        copy->localPosition_ = o->localPosition_;
        copy->localRotationZ_ = o->localRotationZ_;
        copy->localScale_ = o->localScale_;
        copy->activeSelf_ = o->activeSelf_;
        copy->activeInHierarchy_ = false;
        for (const auto& c : o->components_) {
            if (c->destroyed_) {
                continue;
            }
            const EntityId id = table.map[c->Id().Key()];
            if (c->clone_ == nullptr) {
                LogError("Error: " + std::string(c->typeName_) + " on " + o->name_ +
                         " can't be copied; the clone goes without it");
                EntityRegistry::ReleaseReserved(id);
                continue;
            }
            CloneRemap::SetNextId(id);
            std::unique_ptr<Component> cc(c->clone_(*c));
            CloneRemap::SetNextId({});
            cc->owner_ = copy.get();
            cc->typeName_ = c->typeName_;
            cc->clone_ = c->clone_;
            cc->wantsUpdate_ = c->wantsUpdate_;
            copy->components_.push_back(std::move(cc));
        }
        Object* raw = copy.get();
        if (o == &original) {
            root = std::move(copy);
        } else {
            // The parent was copied earlier (pre-order).
            Object* copiedParent =
                static_cast<Object*>(EntityRegistry::Lookup(table.map[o->parent_->Id().Key()]));
            raw->parent_ = copiedParent;
            copiedParent->children_.push_back(std::move(copy));
        }
    }
    CloneRemap::End();

    Object* clone = root.get();
    if (parent) {
        clone->parent_ = parent;
        parent->children_.push_back(std::move(root));
    } else {
        AddRoot(std::move(root));
    }
    RefreshHierarchy(clone);
    return clone;
}

}  // namespace engine
