/*
 * Keeps a canvas centred on the camera and scaled to the screen: ScaleFactor compares the screen
 * with the reference resolution, and Fit turns the result into world units on the owner. Joining a
 * scene fits at once if there is a main camera.
 */
#include "platform/engine/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/camera.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/system/screen.h"

namespace engine {

float Canvas::ScaleFactor() const {
    if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f) {
        return 1.0f;
    }
    // Blending logarithms makes opposite ratios cancel: twice the reference width and half its
    // height give 1 and -1, so a match of 0.5 yields a factor of 1.
    const float logW = std::log2(static_cast<float>(Screen::Width()) / referenceResolution.x);
    const float logH = std::log2(static_cast<float>(Screen::Height()) / referenceResolution.y);
    const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return std::exp2(Lerp(logW, logH, match));
}

void Canvas::Fit(const Camera& camera) {
    Object* o = Owner();
    const float scale = ScaleFactor() * camera.WorldUnitsPerPixel();
    const Vec2 center = camera.Owner()->Position().XY();
    o->SetPosition({center.x, center.y, o->Position().z});
    o->SetRotationZ(0.0f);
    // The local scale is relative to the parent, so the parent's scale is divided out: 0.02 under
    // a parent of 2 becomes 0.01. A zero parent scale is left out to avoid dividing by it.
    const Vec2 parentScale = o->Parent() ? o->Parent()->LossyScale() : Vec2{1.0f, 1.0f};
    o->SetLocalScale({parentScale.x != 0.0f ? scale / parentScale.x : scale,
                      parentScale.y != 0.0f ? scale / parentScale.y : scale});
}

void Canvas::JoinScene(Scene& scene) {
    scene.canvases_.push_back(this);
    if (Camera* camera = scene.MainCamera()) {
        Fit(*camera);
    }
}

void Canvas::LeaveScene(Scene& scene) {
    scene.canvases_.erase(std::remove(scene.canvases_.begin(), scene.canvases_.end(), this),
                          scene.canvases_.end());
}

}  // namespace engine
