#include "platform/engine/scene.h"

#include <algorithm>

#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/clone_table.h"
#include "platform/engine/draw_list.h"
#include "platform/engine/label.h"
#include "platform/engine/physics.h"
#include "platform/engine/renderer.h"
#include "platform/engine/routine_scheduler.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch.h"
#include "platform/engine/tween_manager.h"
#include "platform/system/frame_service.h"
#include "platform/system/log.h"
#include "platform/system/screen.h"

namespace engine {

Scene* Scene::current_ = nullptr;

Scene::Scene()
    : routines_(std::make_unique<RoutineScheduler>()),
      tweens_(std::make_unique<TweenManager>()),
      physics_(std::make_unique<PhysicsWorld>()),
      pointer_(std::make_unique<PointerInput>()),
      drawList_(std::make_unique<DrawList>()) {
    if (current_ != nullptr) {
        LogWarning("A second scene replaces the current one");
    }
    current_ = this;
    Time::deltaTime_ = 0.0;
    Time::gameTime_ = 0.0;
    Time::frameCount_ = 0;
    updateList_.reserve(256);
    Object* camera = Object::Create("Main Camera");
    camera->SetLocalPosition({0.0f, 0.0f, -10.0f});
    camera->AddComponent<Camera>();
}

Scene::~Scene() {
    tearingDown_ = true;
    phase_ = Phase::Destruction;
    // Last root first, so that the objects made first (the managers) are the
    // last to go and stay usable by the OnDestroy of the others.
    while (!roots_.empty()) {
        DestroyNow(roots_.back().get());
    }
    destroyObjects_.clear();
    destroyComponents_.clear();
    if (current_ == this) {
        current_ = nullptr;
    }
}

Camera* Scene::MainCamera() const {
    return cameras_.empty() ? nullptr : cameras_.front();
}

// --- the frame ---------------------------------------------------------------

void Scene::Step(double dt) {
    Time::frameCount_ += 1;
    Time::deltaTime_ = dt;
    Time::gameTime_ += dt;

    phase_ = Phase::Services;
    RunFrameServicesBegin(dt);

    phase_ = Phase::Input;
    if (Camera* camera = MainCamera()) {
        for (Canvas* canvas : canvases_) {
            canvas->Fit(*camera);
        }
    }
    pointer_->Deliver();

    phase_ = Phase::Hooks;
    RunHooks();

    phase_ = Phase::Routines;
    routines_->RunRoutinesPhase();

    phase_ = Phase::Tweens;
    tweens_->Advance(dt);

    phase_ = Phase::Triggers;
    physics_->RunTriggerPhase();

    phase_ = Phase::Drawing;
    BuildDrawList();
    if (renderer_ != nullptr) {
        renderer_->Render(*drawList_);
    }

    phase_ = Phase::EndOfFrame;
    routines_->RunEndOfFramePhase();

    phase_ = Phase::Destruction;
    RunDestruction();

    phase_ = Phase::Services;
    RunFrameServicesEnd();
    phase_ = Phase::Building;
}

void Scene::RunHooks() {
    // Start for everything enabled since the last hooks phase. A component
    // enabled by another's Start is started in this same pass.
    while (!startList_.empty()) {
        startScratch_.clear();
        std::swap(startScratch_, startList_);
        for (const Handle<Component>& handle : startScratch_) {
            Component* c = handle.Get();
            if (c == nullptr) {
                continue;
            }
            c->startPending_ = false;
            if (c->live_ && !c->started_) {
                c->started_ = true;
                c->Start();
            }
        }
    }
    const std::size_t count = updateList_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = updateList_[i];
        if (c != nullptr && c->live_ && c->started_) {
            c->Update();
        }
    }
    CompactUpdateList();
}

void Scene::CompactUpdateList() {
    if (!updateHoles_) {
        return;
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < updateList_.size(); ++i) {
        if (Component* c = updateList_[i]) {
            c->updateIndex_ = out;
            updateList_[out++] = c;
        }
    }
    updateList_.resize(out);
    updateHoles_ = false;
}

void Scene::Quit() {
    if (quit_) {
        return;
    }
    quit_ = true;
    const Phase before = phase_;
    phase_ = Phase::Quitting;
    std::vector<Handle<Component>> all;
    std::vector<Object*> stack;
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) {
        stack.push_back(it->get());
    }
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        for (const auto& c : o->components_) {
            if (c->awoken_ && !c->destroyed_) {
                all.emplace_back(c.get());
            }
        }
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) {
            stack.push_back(it->get());
        }
    }
    for (const Handle<Component>& handle : all) {
        if (Component* c = handle.Get()) {
            c->OnApplicationQuit();
        }
    }
    phase_ = before;
}

// --- drawing -------------------------------------------------------------------

namespace {

const Canvas* CanvasOf(const Object* object) {
    for (const Object* o = object; o != nullptr; o = o->Parent()) {
        for (std::size_t i = 0; i < o->ComponentCount(); ++i) {
            if (const auto* canvas = dynamic_cast<const Canvas*>(o->ComponentAt(i));
                canvas && canvas->IsActiveAndEnabled()) {
                return canvas;
            }
        }
    }
    return nullptr;
}

void Fill(DrawItem& item, const Drawable& drawable, float pixelsPerUnit, bool hasCanvasAbove) {
    const Object* o = drawable.Owner();
    const Canvas* canvas = hasCanvasAbove ? CanvasOf(o) : nullptr;
    item.transform = o->LocalToWorld();
    item.z = o->Position().z;
    item.color = drawable.color;
    item.order = drawable.order;
    item.serial = o->Serial();
    if (canvas != nullptr) {
        item.onCanvas = true;
        item.layer = canvas->sortingLayer;
        item.layerOrder = canvas->sortingOrder;
    } else {
        item.onCanvas = false;
        item.layer = drawable.sortingLayer;
        item.layerOrder = 0;
        const float ppu = pixelsPerUnit > 0.0f ? pixelsPerUnit : Camera::kPixelsPerUnit;
        item.transform = item.transform * Affine2::Scale(1.0f / ppu);
    }
}

bool DrawsBefore(const DrawItem& a, const DrawItem& b) {
    if (a.layer != b.layer) {
        return a.layer < b.layer;
    }
    if (a.layerOrder != b.layerOrder) {
        return a.layerOrder < b.layerOrder;
    }
    if (a.order != b.order) {
        return a.order < b.order;
    }
    if (!a.onCanvas && !b.onCanvas && a.z != b.z) {
        return a.z > b.z;
    }
    return a.serial < b.serial;
}

}  // namespace

const DrawList& Scene::BuildDrawList() {
    DrawList& list = *drawList_;
    list.items.clear();
    list.frame = Time::FrameCount();
    RenderView& view = list.view;
    view.screenWidth = Screen::Width();
    view.screenHeight = Screen::Height();
    Camera* camera = MainCamera();
    if (camera != nullptr) {
        view.cameraCenter = camera->Owner()->Position().XY();
        view.halfHeight = camera->HalfHeight();
        view.halfWidth = camera->HalfWidth();
        view.worldToScreen = camera->WorldToScreenTransform();
        view.background = camera->background;
    } else {
        view.cameraCenter = {};
        view.halfHeight = Camera::FitHalfHeight(view.screenWidth, view.screenHeight);
        view.halfWidth = view.halfHeight * view.screenWidth / view.screenHeight;
        const float ppu = view.screenHeight / (2.0f * view.halfHeight);
        view.worldToScreen = {ppu, 0, 0, -ppu, view.screenWidth * 0.5f, view.screenHeight * 0.5f};
    }
    const bool anyCanvas = !canvases_.empty();
    for (const Sprite* sprite : sprites_) {
        DrawItem& item = list.items.emplace_back();
        item.kind = DrawItem::Kind::Sprite;
        item.sprite = sprite;
        item.label = nullptr;
        Fill(item, *sprite, sprite->image.pixelsPerUnit, anyCanvas);
    }
    for (const Label* label : labels_) {
        DrawItem& item = list.items.emplace_back();
        item.kind = DrawItem::Kind::Label;
        item.sprite = nullptr;
        item.label = label;
        Fill(item, *label, Camera::kPixelsPerUnit, anyCanvas);
    }
    std::sort(list.items.begin(), list.items.end(), DrawsBefore);
    return list;
}

}  // namespace engine
