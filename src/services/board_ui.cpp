#include "services/board_ui.h"

#include "platform/engine/camera.h"
#include "platform/engine/physics.h"
#include "platform/engine/scene_build.h"
#include "platform/engine/touch.h"
#include "platform/engine/touch_area.h"
#include "services/CmnMng.h"

namespace board_ui {

bool Japanese() {
    return CmnMng::Lang == "Japanese";
}

std::string Pick(const char* japanese, const char* english) {
    return Japanese() ? japanese : english;
}

float HalfScreenHeight() {
    const engine::Camera* camera = engine::Camera::Main();
    return camera ? camera->HalfHeight() : 4.8f;
}

engine::Object* SpriteObject(const std::string& name, engine::Object* parent, engine::Vec3 at,
                             const std::string& art, int order, engine::Color color) {
    return engine::CreateSpriteObject(name, parent, at, art, order, color);
}

engine::Label* AddLabel(engine::Object* parent, const std::string& name, engine::Vec3 at,
                        int fontSize, engine::Vec2 box, int order, engine::TextAlign align,
                        engine::Color color) {
    engine::Label* label = engine::CreateLabel(name, parent, at, fontSize, box, order, color);
    label->richText = false;
    label->alignment = align;
    return label;
}

void BoardButton::Show(bool pressed) {
    if (engine::Sprite* look = pressedLook.Get()) {
        look->SetEnabled(pressed);
    }
}

void BoardButton::OnPointerDown() {
    held_ = true;
    Show(true);
}

void BoardButton::OnPointerExit() {
    Show(false);
}

void BoardButton::OnPointerEnter() {
    Show(held_);
}

void BoardButton::OnPointerUp() {
    held_ = false;
    Show(false);
    engine::TouchArea* under = engine::Physics::OverlapPoint(engine::Pointer::WorldPosition());
    if (under == nullptr || under->Owner() != Owner() || CmnMng::processFlag) {
        return;
    }
    if (onClick) {
        // The step may close the screen this button is on; keep a copy.
        std::function<void()> step = onClick;
        step();
    }
}

engine::Object* MakeButton(const std::string& name, engine::Object* parent, engine::Vec3 at,
                           const std::string& art, engine::Vec2 size, int order,
                           std::function<void()> onClick, engine::Label** caption, int fontSize) {
    engine::Object* button = engine::Object::Create(name, parent);
    button->SetLocalPosition(at);
    auto* face = button->AddComponent<engine::Sprite>();
    face->image = {"art/" + art};
    face->order = order;
    // The pressed look: the same picture darkened on top of the face.
    engine::Object* lookObject = engine::Object::Create(name + "Pressed", button);
    auto* look = lookObject->AddComponent<engine::Sprite>();
    look->image = face->image;
    look->order = order + 2;
    look->color = engine::Color{0.4f, 0.4f, 0.5f, 0.5f};
    look->SetEnabled(false);
    auto* area = button->AddComponent<engine::BoxArea>();
    area->size = size;
    auto* logic = button->AddComponent<BoardButton>();
    logic->onClick = std::move(onClick);
    logic->pressedLook = look;
    if (caption != nullptr) {
        *caption = AddLabel(button, name + "Text", {0.0f, 0.03f, 0.0f}, fontSize,
                            {size.x * 100.0f - 16.0f, size.y * 100.0f}, order + 1,
                            engine::TextAlign::MiddleCenter, kInk);
    }
    return button;
}

}  // namespace board_ui
