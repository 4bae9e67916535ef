// The orthographic camera: 100 pixels per world unit at the design width of
// 640 pixels, so 6.4 units are always visible across, and the visible height
// follows the screen's aspect ratio.
#pragma once

#include "platform/engine/component.h"
#include "platform/system/math.h"

namespace engine {

class Camera : public Component {
  public:
    static constexpr float kPixelsPerUnit = 100.0f;
    static constexpr int kDesignWidth = 640;

    // Half the visible height in world units. While fitToScreen is set it is
    // worked out from the screen at every use (FitHalfHeight).
    float orthographicSize = 5.0f;
    bool fitToScreen = true;
    Color background = Color::Black();

    // Sets the half-height and stops fitting it to the screen.
    void SetOrthographicSize(float halfHeight) {
        orthographicSize = halfHeight;
        fitToScreen = false;
    }

    // The design rule: the virtual screen height 640 / w * h, rounded to the
    // nearest integer (halves to even), divided by the pixels per unit and
    // halved. 1080 x 1920 gives 1138 and 5.69.
    static float FitHalfHeight(int screenWidth, int screenHeight);

    float HalfHeight() const;
    float HalfWidth() const;  // HalfHeight times the screen's aspect
    float WorldUnitsPerPixel() const;

    // Screen pixels (origin top-left, y down) to world and back; z is kept.
    Vec3 ScreenToWorld(Vec3 screen) const;
    Vec2 ScreenToWorld(Vec2 screen) const;
    Vec2 WorldToScreen(Vec2 world) const;
    // World to screen pixels as a transform, for renderers.
    Affine2 WorldToScreenTransform() const;

    // The scene's main camera, or null.
    static Camera* Main();
    // Through the main camera; without one, through a fitted camera at the
    // origin.
    static Vec2 MainScreenToWorld(Vec2 screen);
    static Vec2 MainWorldToScreen(Vec2 world);

  private:
    void JoinScene(Scene& scene) override;
    void LeaveScene(Scene& scene) override;
};

}  // namespace engine
