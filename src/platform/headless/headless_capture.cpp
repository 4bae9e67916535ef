/*
 * Holds one requested path until the next rendered frame, then draws that frame's list into an
 * in-memory surface and saves it as a PNG. With no request pending, a frame costs only a test of
 * the path. The surface, renderer and drawer outlive a capture and are rebuilt when the screen
 * size changes.
 */
#include "platform/headless/headless_capture.h"

#include <SDL.h>

#include "platform/draw/sdl_capture.h"
#include "platform/draw/sdl_drawer.h"
#include "platform/engine/draw_list.h"
#include "platform/system/log.h"

namespace engine {

HeadlessCapture::HeadlessCapture() = default;

HeadlessCapture::~HeadlessCapture() {
    Release();
}

void HeadlessCapture::Release() {
    // Torn down in the reverse of the order Prepare builds them: the drawer was given the
    // renderer, which draws into the surface.
    drawer_.reset();
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (surface_ != nullptr) {
        SDL_FreeSurface(surface_);
        surface_ = nullptr;
    }
}

bool HeadlessCapture::Prepare(int width, int height) {
    if (surface_ != nullptr && surface_->w == width && surface_->h == height) {
        return true;  // textures and text of the last capture are still good
    }
    Release();
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface_ == nullptr) {
        return false;
    }
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (renderer_ == nullptr) {
        return false;
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    drawer_ = std::make_unique<SdlDrawer>(renderer_);
    return true;
}

void HeadlessCapture::Render(const DrawList& list) {
    if (pending_.empty()) {
        return;
    }
    const std::filesystem::path file = pending_;
    // Cleared before drawing, so a capture that fails is logged once and not tried again every
    // frame.
    pending_.clear();
    const int width = list.view.screenWidth;
    const int height = list.view.screenHeight;
    if (width <= 0 || height <= 0) {
        LogError("Error: can't capture the screen to " + file.string() +
                 ": the screen has no size");
        return;
    }
    if (!Prepare(width, height)) {
        LogError("Error: can't capture the screen to " + file.string() + ": " + SDL_GetError());
        Release();
        return;
    }
    drawer_->Draw(list);
    if (SaveRendererToPng(renderer_, file)) {
        ++written_;
    }
}

bool HeadlessCapture::RequestCapture(const std::filesystem::path& file) {
    if (file.empty()) {
        LogError("Error: can't capture the screen: no file name given");
        return false;
    }
    // A second request before the next frame replaces the first.
    pending_ = file;
    return true;
}

}  // namespace engine
