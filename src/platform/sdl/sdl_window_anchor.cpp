#include "platform/sdl/sdl_window_anchor.h"

#include <SDL.h>

namespace engine {

WindowPlacement SdlWindowAnchor::Placement() const {
    WindowPlacement p;
    if (window_ == nullptr) {
        p.shown = false;
        return p;
    }
    // SDL reports the client area's origin, without the frame a window
    // manager may have put round it.
    SDL_GetWindowPosition(window_, &p.x, &p.y);
    SDL_GetWindowSize(window_, &p.width, &p.height);
    int pixelsWide = 0;
    int pixelsHigh = 0;
    if (renderer_ != nullptr &&
        SDL_GetRendererOutputSize(renderer_, &pixelsWide, &pixelsHigh) == 0 && pixelsWide > 0) {
        p.pointsPerPixel = static_cast<double>(p.width) / pixelsWide;
    }
    const Uint32 flags = SDL_GetWindowFlags(window_);
    p.shown = (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
    p.stacking = stacking_;
    return p;
}

}  // namespace engine
