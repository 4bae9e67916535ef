/*
 * Follows one press from down to up: pressed_ is set when the press starts, survives the pointer
 * leaving, and is cleared on release, where a hit test decides whether Marlo gets the type word.
 */
#include "launcher/launcher_button.h"

#include "launcher/Marlo.h"
#include "platform/engine/physics.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch.h"

// Only the button's own picture darkens; its caption keeps its colour.
void LauncherButton::Tint(float g) {
    if (auto* sprite = Owner()->GetComponent<engine::Sprite>()) {
        sprite->color.r = g;
        sprite->color.g = g;
        sprite->color.b = g;
    }
}

void LauncherButton::OnPointerDown() {
    pressed_ = true;
    Tint(0.8f);
}

void LauncherButton::OnPointerExit() {
    Tint(1.0f);
}

void LauncherButton::OnPointerEnter() {
    if (pressed_) {
        Tint(0.8f);
    }
}

void LauncherButton::OnPointerUp() {
    Tint(1.0f);
    if (!pressed_) {
        return;
    }
    pressed_ = false;
    // The release can come after the pointer has left, so what lies under it now is checked.
    engine::TouchArea* under = engine::Physics::OverlapPoint(engine::Pointer::WorldPosition());
    if (under == nullptr || under->Owner() != Owner()) {
        return;
    }
    if (Marlo* marlo = Marlo::mng.Get()) {
        marlo->ButtonControl(type);
    }
}
