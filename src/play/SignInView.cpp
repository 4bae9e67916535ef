#include "play/SignInView.h"

#include <algorithm>

#include "frontend/UiMng.h"
#include "platform/engine/object.h"

void SignInView::OnEnable() {
    Fit();
}

void SignInView::Update() {
    Fit();
}

float SignInView::Shift(float stepX, float screenHalfWidth) const {
    const float limit = std::max(0.0f, screenHalfWidth - halfWidth - margin);
    const float wanted = std::clamp(stepX, -limit, limit) - stepX;
    return std::clamp(wanted, -maxShift, maxShift);
}

void SignInView::Fit() {
    engine::Object* sign = Owner();
    engine::Object* step = sign->Parent();
    if (step == nullptr || UiMng::scrnWidth <= 0.0f) {
        return;
    }
    const float scale = step->LossyScale().x;
    if (scale == 0.0f) {
        return;
    }
    engine::Vec3 at = sign->LocalPosition();
    at.x = Shift(step->Position().x, UiMng::scrnWidth) / scale;
    sign->SetLocalPosition(at);
}
