// Screen capture for the headless host. The headless host draws nothing, which
// keeps tests and autoplay fast; when a capture is asked for, the next frame's
// draw list is drawn offscreen with SDL's software renderer (the same drawing
// code as the desktop window) and written as a PNG.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/engine/renderer.h"

struct SDL_Surface;
struct SDL_Renderer;

namespace engine {

class SdlDrawer;

class HeadlessCapture final : public Renderer {
  public:
    HeadlessCapture();
    ~HeadlessCapture() override;
    HeadlessCapture(const HeadlessCapture&) = delete;
    HeadlessCapture& operator=(const HeadlessCapture&) = delete;

    void Render(const DrawList& list) override;
    bool RequestCapture(const std::filesystem::path& file) override;

    bool CapturePending() const { return !pending_.empty(); }
    int CapturesWritten() const { return written_; }

  private:
    bool Prepare(int width, int height);
    void Release();

    std::filesystem::path pending_;
    int written_ = 0;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlDrawer> drawer_;
};

}  // namespace engine
