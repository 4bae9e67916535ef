// UI layers. A Canvas makes its object a screen-sized layer in front of the
// camera: the engine keeps the object centred on the camera and scaled so that
// one local unit is one canvas pixel of the reference resolution (640 x 960
// by default), scaled with the screen as the match setting says. Its children
// are then laid out in canvas pixels (labels' fontSize included) and behave
// like any other object (touch areas, tweens). Canvases are root objects.
#pragma once

#include "platform/engine/component.h"
#include "platform/system/math.h"

namespace engine {

class Camera;

class Canvas : public Component {
  public:
    Vec2 referenceResolution{640.0f, 960.0f};
    // 0 scales with the screen's width, 1 with its height, between blends them
    // (geometrically).
    float matchWidthOrHeight = 0.0f;
    // Layers sort above the world (layer 0) by default; see draw_list.h.
    int sortingLayer = 1;
    int sortingOrder = 0;

    // Screen pixels per canvas pixel for the current screen.
    float ScaleFactor() const;
    // Places the layer in front of `camera`; the scene calls this every frame
    // before input and drawing.
    void Fit(const Camera& camera);

  private:
    void JoinScene(Scene& scene) override;
    void LeaveScene(Scene& scene) override;
};

}  // namespace engine
