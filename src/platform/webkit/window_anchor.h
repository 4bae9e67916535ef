// What a desktop web view needs to know of the game window it sits over. The
// host answers from its window (SDL on the desktop); the view asks every frame
// and moves its own native window when the answer changes, as a phone's native
// view moves with the engine's surface.
#pragma once

namespace engine {

struct WindowPlacement {
    // The client area's top-left corner in root-window coordinates and its
    // size, in window points.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Window points per pixel of the game's drawing surface (below 1 on a
    // high-density display, where the surface has more pixels than points).
    double pointsPerPixel = 1.0;
    // False while the window is minimised or hidden: the view hides with it.
    bool shown = true;
    // Changes whenever the game window may have been raised over the view
    // (focus gained, shown again, exposed), so the view raises itself again.
    unsigned stacking = 0;
    bool operator==(const WindowPlacement&) const = default;
};

class WindowAnchor {
  public:
    virtual ~WindowAnchor() = default;
    virtual WindowPlacement Placement() const = 0;
};

}  // namespace engine
