/*
 * Converts between screen pixels and world units. Each conversion takes a View, a snapshot of the
 * screen size and the camera's centre and half-height, so both directions use one scale and a
 * resized screen counts at the next call. Without a camera the View is centred on the origin and
 * fitted to the screen. Joining and leaving a scene keep its camera list up to date.
 */
#include "platform/engine/camera.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/system/screen.h"

namespace engine {

namespace {

struct View {
    Vec2 center;
    float halfHeight;
    int width;
    int height;
    float UnitsPerPixel() const { return 2.0f * halfHeight / static_cast<float>(height); }
};

View ViewOf(const Camera* camera) {
    View v;
    v.width = Screen::Width();
    v.height = Screen::Height();
    v.center = camera ? camera->Owner()->Position().XY() : Vec2{};
    v.halfHeight = camera ? camera->HalfHeight() : Camera::FitHalfHeight(v.width, v.height);
    return v;
}

// Screen y grows downwards and world y upwards, hence the swapped subtraction. On a 640 x 960
// screen with a fitted camera at the origin a pixel is 0.01 units, so (0, 0) becomes (-3.2, 4.8).
Vec2 ToWorld(const View& v, Vec2 screen) {
    const float upp = v.UnitsPerPixel();
    return {v.center.x + (screen.x - v.width * 0.5f) * upp,
            v.center.y + (v.height * 0.5f - screen.y) * upp};
}

Vec2 ToScreen(const View& v, Vec2 world) {
    const float upp = v.UnitsPerPixel();
    return {(world.x - v.center.x) / upp + v.width * 0.5f,
            v.height * 0.5f - (world.y - v.center.y) / upp};
}

}  // namespace

// The cast to double comes before the division, as 640 / 1080 would be 0 in integers. A screen of
// 1280 x 721 gives 360.5, which rounds to 360 and returns 1.8; a size of zero or less returns 5.
float Camera::FitHalfHeight(int screenWidth, int screenHeight) {
    if (screenWidth <= 0 || screenHeight <= 0) {
        return 5.0f;
    }
    // nearbyint rounds halves to the even neighbour in the default mode.
    const double virtualHeight =
        std::nearbyint(static_cast<double>(kDesignWidth) / screenWidth * screenHeight);
    return static_cast<float>(virtualHeight / kPixelsPerUnit * 0.5);
}

float Camera::HalfHeight() const {
    return fitToScreen ? FitHalfHeight(Screen::Width(), Screen::Height()) : orthographicSize;
}

float Camera::HalfWidth() const {
    return HalfHeight() * static_cast<float>(Screen::Width()) /
           static_cast<float>(Screen::Height());
}

float Camera::WorldUnitsPerPixel() const {
    return ViewOf(this).UnitsPerPixel();
}

Vec2 Camera::ScreenToWorld(Vec2 screen) const {
    return ToWorld(ViewOf(this), screen);
}

Vec3 Camera::ScreenToWorld(Vec3 screen) const {
    const Vec2 w = ScreenToWorld(screen.XY());
    return {w.x, w.y, screen.z};
}

Vec2 Camera::WorldToScreen(Vec2 world) const {
    return ToScreen(ViewOf(this), world);
}

Affine2 Camera::WorldToScreenTransform() const {
    const View v = ViewOf(this);
    const float ppu = 1.0f / v.UnitsPerPixel();
    // ToScreen written out as a matrix, with the camera's centre folded into the offset; a change
    // to one has to be made in the other.
    return {ppu,
            0.0f,
            0.0f,
            -ppu,
            v.width * 0.5f - v.center.x * ppu,
            v.height * 0.5f + v.center.y * ppu};
}

Camera* Camera::Main() {
    Scene* scene = Scene::Current();
    return scene ? scene->MainCamera() : nullptr;
}

Vec2 Camera::MainScreenToWorld(Vec2 screen) {
    return ToWorld(ViewOf(Main()), screen);
}

Vec2 Camera::MainWorldToScreen(Vec2 world) {
    return ToScreen(ViewOf(Main()), world);
}

void Camera::JoinScene(Scene& scene) {
    scene.cameras_.push_back(this);
}

void Camera::LeaveScene(Scene& scene) {
    scene.cameras_.erase(std::remove(scene.cameras_.begin(), scene.cameras_.end(), this),
                         scene.cameras_.end());
}

}  // namespace engine
