/*
 * Implements the object tree: a parent owns its children, the scene owns the roots, and raw
 * pointers lead back up. World values are worked out on each request by walking the parents, so
 * nothing needs updating when an ancestor moves. The active state is stored instead, which is why
 * SetActive and SetParent end by asking the scene to refresh the branch. Creation, cloning and
 * destruction also go through the scene.
 */
#include "platform/engine/object.h"

#include <string>

#include "platform/engine/scene.h"
#include "platform/system/log.h"

namespace engine {

Object::Object(std::string name, Scene* scene) : scene_(scene), name_(std::move(name)) {
    serial_ = scene->NextSerial();
}

Object::~Object() {
    // Children and components go first, while this object is still whole, so a
    // component destructor may still look at its owner.
    children_.clear();
    components_.clear();
}

Object* Object::Create(std::string name, Object* parent) {
    // A parent's scene takes precedence over the current one, so a child lands in the same scene
    // as its parent.
    Scene* scene = parent ? parent->scene_ : Scene::Current();
    if (scene == nullptr) {
        LogError("Error: an object was created without a scene: " + name);
        return nullptr;
    }
    std::unique_ptr<Object> object(new Object(std::move(name), scene));
    Object* raw = object.get();
    if (parent) {
        raw->parent_ = parent;
        // Copying the flag is enough here, as the new object has no components or children to tell
        // about it.
        raw->activeInHierarchy_ = parent->activeInHierarchy_;
        parent->children_.push_back(std::move(object));
    } else {
        raw->activeInHierarchy_ = true;
        scene->AddRoot(std::move(object));
    }
    return raw;
}

Affine2 Object::LocalToWorld() const {
    Affine2 m = Affine2::FromTRS(localPosition_.XY(), localRotationZ_, localScale_);
    for (const Object* p = parent_; p != nullptr; p = p->parent_) {
        // Each ancestor is multiplied on the left, so the innermost transform applies to a point
        // first.
        m = Affine2::FromTRS(p->localPosition_.XY(), p->localRotationZ_, p->localScale_) * m;
    }
    return m;
}

// z is a plain sum that parents neither scale nor turn: a child at -1 under a parent at 2 is at 1.
// x and y go through the parents' full transform.
Vec3 Object::Position() const {
    float z = localPosition_.z;
    for (const Object* p = parent_; p != nullptr; p = p->parent_) {
        z += p->localPosition_.z;
    }
    if (parent_ == nullptr) {
        return localPosition_;
    }
    const Vec2 xy = parent_->LocalToWorld().Apply(localPosition_.XY());
    return {xy.x, xy.y, z};
}

void Object::SetPosition(Vec3 world) {
    if (parent_ == nullptr) {
        localPosition_ = world;
        return;
    }
    const Vec3 parentWorld = parent_->Position();
    const Vec2 xy = parent_->LocalToWorld().Inverse().Apply(world.XY());
    localPosition_ = {xy.x, xy.y, world.z - parentWorld.z};
}

float Object::RotationZ() const {
    float r = localRotationZ_;
    for (const Object* p = parent_; p != nullptr; p = p->parent_) {
        r += p->localRotationZ_;
    }
    return r;
}

void Object::SetRotationZ(float degrees) {
    localRotationZ_ = degrees - (parent_ ? parent_->RotationZ() : 0.0f);
}

// Multiplies the scales axis by axis and ignores rotation, so it is inexact under turned objects:
// a child turned by 90 degrees in a parent scaled (2, 1) reports (2, 1), though its own x axis is
// not stretched.
Vec2 Object::LossyScale() const {
    Vec2 s = localScale_;
    for (const Object* p = parent_; p != nullptr; p = p->parent_) {
        s = {s.x * p->localScale_.x, s.y * p->localScale_.y};
    }
    return s;
}

Vec3 Object::TransformPoint(Vec3 local) const {
    const Vec2 xy = LocalToWorld().Apply(local.XY());
    return {xy.x, xy.y, Position().z + local.z};
}

Vec3 Object::InverseTransformPoint(Vec3 world) const {
    const Vec2 xy = LocalToWorld().Inverse().Apply(world.XY());
    return {xy.x, xy.y, world.z - Position().z};
}

void Object::SetParent(Object* parent, bool worldPositionStays) {
    if (parent == parent_) {
        return;
    }
    // The walk starts at the new parent itself, so making an object its own parent is refused too.
    // A loop would leave the parent walks in this class without an end.
    for (const Object* p = parent; p != nullptr; p = p->parent_) {
        if (p == this) {
            LogWarning("Object " + name_ + " can't become a child of its own descendant " +
                       parent->name_);
            return;
        }
    }
    // Read before the move, while the old chain of parents still gives the right values.
    const Vec3 worldPosition = Position();
    const float worldRotation = RotationZ();
    const Vec2 worldScale = LossyScale();

    // `self` owns the object while it is in neither list; it must be handed on, or the object
    // would be destroyed here.
    std::unique_ptr<Object> self = scene_->DetachObject(this);
    parent_ = parent;
    if (parent) {
        parent->children_.push_back(std::move(self));
    } else {
        scene_->AddRoot(std::move(self));
    }
    if (worldPositionStays) {
        SetPosition(worldPosition);
        SetRotationZ(worldRotation);
        const Vec2 parentScale = parent ? parent->LossyScale() : Vec2{1.0f, 1.0f};
        // A world scale of 3 under a parent scale of 2 becomes a local 1.5. A parent scale of 0
        // cannot be divided out, so the world value is used as it is.
        localScale_ = {parentScale.x != 0.0f ? worldScale.x / parentScale.x : worldScale.x,
                       parentScale.y != 0.0f ? worldScale.y / parentScale.y : worldScale.y};
    }
    // The new parent may differ from the old one in being active, whether or not the world
    // position was kept.
    scene_->RefreshHierarchy(this);
}

std::size_t Object::SiblingIndex() const {
    if (parent_ == nullptr) {
        for (std::size_t i = 0; i < scene_->roots_.size(); ++i) {
            if (scene_->roots_[i].get() == this) {
                return i;
            }
        }
        return 0;
    }
    for (std::size_t i = 0; i < parent_->children_.size(); ++i) {
        if (parent_->children_[i].get() == this) {
            return i;
        }
    }
    return 0;
}

// Follows child names from this object, inactive ones included. At each level the first child with
// the name is taken, with no return to a later namesake if the rest of the path fails. Empty parts
// are skipped, so "a//b" means "a/b".
Object* Object::Find(std::string_view path) const {
    const Object* current = this;
    while (!path.empty() && current != nullptr) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) {
            continue;
        }
        const Object* next = nullptr;
        for (const auto& child : current->children_) {
            if (child->name_ == part) {
                next = child.get();
                break;
            }
        }
        current = next;
    }
    // A path without names, such as "" or "/", never leaves this object and counts as not found.
    return current == this ? nullptr : const_cast<Object*>(current);
}

namespace {

// Depth first, an object before its children. An inactive object ends the search of its whole
// branch.
Object* FindByName(Object* object, std::string_view name) {
    if (!object->ActiveInHierarchy()) {
        return nullptr;
    }
    if (object->Name() == name) {
        return object;
    }
    for (std::size_t i = 0; i < object->ChildCount(); ++i) {
        if (Object* found = FindByName(object->Child(i), name)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

Object* Object::FindInScene(std::string_view nameOrPath) {
    Scene* scene = Scene::Current();
    if (scene == nullptr || nameOrPath.empty()) {
        return nullptr;
    }
    const std::size_t slash = nameOrPath.find('/');
    if (slash == std::string_view::npos) {
        for (std::size_t i = 0; i < scene->RootCount(); ++i) {
            if (Object* found = FindByName(scene->Root(i), nameOrPath)) {
                return found;
            }
        }
        return nullptr;
    }
    const std::string_view rootName = nameOrPath.substr(0, slash);
    for (std::size_t i = 0; i < scene->RootCount(); ++i) {
        Object* root = scene->Root(i);
        if (root->Name() == rootName && root->ActiveInHierarchy()) {
            Object* found = root->Find(nameOrPath.substr(slash + 1));
            // Find ignores the active state, so it is tested here. On failure the loop goes on to
            // another root of the same name.
            if (found && found->ActiveInHierarchy()) {
                return found;
            }
        }
    }
    return nullptr;
}

void Object::SetActive(bool active) {
    if (activeSelf_ == active) {
        return;
    }
    // The object's own flag is kept even under an inactive parent, ready for when that parent
    // becomes active.
    activeSelf_ = active;
    scene_->RefreshHierarchy(this);
}

void Object::AttachComponent(std::unique_ptr<Component> component, const char* typeName,
                             Component::CloneFunction clone, bool wantsUpdate) {
    Component* raw = component.get();
    // The fields are filled in before the scene activates the component, so code run by the
    // activation can already reach its owner.
    raw->owner_ = this;
    raw->typeName_ = typeName;
    raw->clone_ = clone;
    raw->wantsUpdate_ = wantsUpdate;
    components_.push_back(std::move(component));
    if (activeInHierarchy_) {
        scene_->ActivateComponent(raw);
    }
}

bool Object::Invoke(std::string_view operation) {
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (!c->destroyed_ && c->HasOperation(operation)) {
            // The first component that offers the operation decides the result, even when it
            // returns false; later ones are not asked.
            return c->InvokeOperation(operation);
        }
    }
    return false;
}

Object* Instantiate(const Object& original, Object* parent) {
    Scene* scene = Scene::Current();
    if (scene == nullptr) {
        LogError("Error: Instantiate without a scene: " + original.Name());
        return nullptr;
    }
    // The copy is made by the current scene, whichever scene the original belongs to.
    return scene->CloneTree(original, parent);
}

Object* Instantiate(const Object& original, Vec3 worldPosition, Object* parent) {
    Object* clone = Instantiate(original, parent);
    if (clone) {
        // Set after the clone has its parent, as SetPosition converts the world position through
        // the parent chain.
        clone->SetPosition(worldPosition);
    }
    return clone;
}

void Destroy(Object* object) {
    if (object != nullptr) {
        // Removal is left to the scene's queue, so the caller may be code running on the object
        // itself.
        object->scene_->QueueDestroy(object);
    }
}

void Destroy(Component* component) {
    if (component != nullptr) {
        component->Owner()->scene_->QueueDestroy(component);
    }
}

}  // namespace engine
