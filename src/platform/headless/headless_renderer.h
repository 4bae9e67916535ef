// The headless host's renderer: it draws nothing, but keeps what it was given
// so tests and the command line can see what a frame would have shown.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/renderer.h"

namespace engine {

class HeadlessRenderer : public Renderer {
  public:
    void Render(const DrawList& list) override;
    // Offscreen capture is not part of this renderer yet: the request fails
    // with a logged reason rather than pretending a file was written.
    bool RequestCapture(const std::filesystem::path& file) override;

    std::uint64_t FramesRendered() const { return frames_; }
    std::size_t LastItemCount() const { return lastItems_; }

  private:
    std::uint64_t frames_ = 0;
    std::size_t lastItems_ = 0;
};

}  // namespace engine
