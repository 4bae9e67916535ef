// The headless host's renderer: it draws nothing, but keeps what it was given
// so tests and the command line can see what a frame would have shown. When a
// capture is asked for, the next frame is drawn offscreen (headless_capture.h).
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/engine/renderer.h"
#include "platform/headless/headless_capture.h"

namespace engine {

class HeadlessRenderer : public Renderer {
  public:
    void Render(const DrawList& list) override;
    // The next rendered frame is drawn offscreen and written to `file`.
    bool RequestCapture(const std::filesystem::path& file) override;
    const HeadlessCapture& Capture() const { return capture_; }

    std::uint64_t FramesRendered() const { return frames_; }
    std::size_t LastItemCount() const { return lastItems_; }

  private:
    std::uint64_t frames_ = 0;
    std::size_t lastItems_ = 0;
    HeadlessCapture capture_;
};

}  // namespace engine
