// The desktop web views' anchor: where the SDL window's client area is on the
// screen now, read from SDL at every ask, and a stacking count the host bumps
// whenever the window may have come up over the views.
#pragma once

#include "platform/webkit/window_anchor.h"

struct SDL_Window;
struct SDL_Renderer;

namespace engine {

class SdlWindowAnchor final : public WindowAnchor {
  public:
    SdlWindowAnchor(SDL_Window* window, SDL_Renderer* renderer)
        : window_(window), renderer_(renderer) {}

    WindowPlacement Placement() const override;

    // The window was raised, focused, shown or exposed.
    void Restacked() { ++stacking_; }
    // The window is gone: views hide.
    void Detach() {
        window_ = nullptr;
        renderer_ = nullptr;
    }

  private:
    SDL_Window* window_;
    SDL_Renderer* renderer_;
    unsigned stacking_ = 0;
};

}  // namespace engine
