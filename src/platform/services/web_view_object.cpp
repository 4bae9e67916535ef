/*
 * Places a web view over a scene rectangle by turning the rectangle's corners into whole screen
 * pixels. Create() has to succeed before BindFrame() has an effect, and the frame is computed only
 * at that call, so a moved rectangle needs binding again.
 */
#include "platform/services/web_view_object.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/camera.h"
#include "platform/engine/object.h"
#include "platform/system/log.h"

namespace engine {

ScreenRect LayoutRect::ScreenFrame() const {
    const Object* owner = Owner();
    if (owner == nullptr) {
        return {};
    }
    const Affine2 toWorld = owner->LocalToWorld();
    const float hw = size.x * 0.5f;
    const float hh = size.y * 0.5f;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    // The first corner seeds all four bounds; starting from zero would stretch the result to the
    // screen's origin.
    bool first = true;
    // All four corners are needed because a rotation can make any of them the outermost: a 2 by 2
    // square turned by 45 degrees spans about 2.83 units.
    for (const Vec2 corner : {Vec2{-hw, -hh}, Vec2{hw, -hh}, Vec2{hw, hh}, Vec2{-hw, hh}}) {
        const Vec2 screen = Camera::MainWorldToScreen(toWorld.Apply(corner));
        if (first) {
            left = right = screen.x;
            top = bottom = screen.y;
            first = false;
        } else {
            left = std::min(left, screen.x);
            right = std::max(right, screen.x);
            top = std::min(top, screen.y);
            bottom = std::max(bottom, screen.y);
        }
    }
    // Outward, so the view never leaves a sliver of the rectangle uncovered;
    // the small tolerance keeps float noise from adding a whole pixel.
    constexpr float kNoise = 1e-3f;
    ScreenRect rect;
    rect.x = static_cast<int>(std::floor(left + kNoise));
    rect.y = static_cast<int>(std::floor(top + kNoise));
    // Measured from the rounded left edge: 10.6 to 20.4 becomes 10 to 21, a width of 11, while a
    // right edge of 20.0004 still ends at 20.
    rect.width = static_cast<int>(std::ceil(right - kNoise)) - rect.x;
    rect.height = static_cast<int>(std::ceil(bottom - kNoise)) - rect.y;
    rect.width = std::max(rect.width, 0);
    rect.height = std::max(rect.height, 0);
    return rect;
}

bool WebViewObject::Create() {
    // The old view goes first, so View() is null after a failed Create().
    DestroyView();
    WebViewFactory* factory = WebViewFactory::Active();
    if (factory == nullptr) {
        LogError("Error: can't create a web view: this host has no web engine");
        return false;
    }
    view_ = factory->Create();
    if (view_ == nullptr) {
        LogError("Error: can't create a web view: the " + factory->Kind() +
                 " engine did not make one");
        return false;
    }
    return true;
}

void WebViewObject::BindFrame(const LayoutRect& rect) {
    if (view_ != nullptr) {
        view_->SetFrame(rect.ScreenFrame());
    }
}

void WebViewObject::DestroyView() {
    view_.reset();
}

}  // namespace engine
