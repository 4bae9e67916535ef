#include "points/PlumoButton.h"

#include "frontend/SoundMng.h"
#include "platform/engine/physics.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch.h"
#include "platform/engine/touch_area.h"
#include "services/CmnMng.h"

void PlumoButton::Tint() {
    auto* sprite = Owner()->GetComponent<engine::Sprite>();
    if (sprite == nullptr) {
        return;
    }
    const float g = (pressed_ && over_) ? 0.8f : 1.0f;
    sprite->color = {g, g, g, interactable_ ? 1.0f : 0.5f};
}

void PlumoButton::SetInteractable(bool on) {
    interactable_ = on;
    if (!on) {
        pressed_ = false;
    }
    Tint();
}

void PlumoButton::SetIsOn(bool on) {
    isOn = on;
    if (engine::Object* mark = checkMark.Get()) {
        mark->SetActive(on);
    }
}

void PlumoButton::Click() {
    if (!interactable_) {
        return;
    }
    if (toggle) {
        SetIsOn(!isOn);
    }
    if (onClick) {
        // A copy: the action may destroy this button (the portal's close).
        std::function<void()> action = onClick;
        action();
    }
}

void PlumoButton::OnPointerDown() {
    if (!interactable_) {
        return;
    }
    pressed_ = true;
    over_ = true;
    Tint();
    if (CmnMng::SoundFlag) {
        SoundMng::PlayEffect(SoundMng::mouseDown);
    }
}

void PlumoButton::OnPointerExit() {
    over_ = false;
    Tint();
}

void PlumoButton::OnPointerEnter() {
    over_ = true;
    Tint();
}

void PlumoButton::OnPointerUp() {
    const bool wasPressed = pressed_;
    pressed_ = false;
    Tint();
    if (!wasPressed || !interactable_) {
        return;
    }
    engine::TouchArea* under = engine::Physics::OverlapPoint(engine::Pointer::WorldPosition());
    if (under == nullptr || under->Owner() != Owner()) {
        return;
    }
    if (CmnMng::SoundFlag) {
        SoundMng::PlayEffect(SoundMng::mouseUp);
    }
    Click();
}

void PlumoButton::OnDisable() {
    pressed_ = false;
    over_ = false;
}
