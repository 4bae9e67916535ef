// What a host draws with. The scene hands its draw list over once per frame;
// hosts turn it into pixels (the desktop host) or nothing (the headless host
// unless a capture was asked for).
#pragma once

#include <filesystem>

namespace engine {

class DrawList;

class Renderer {
  public:
    virtual ~Renderer() = default;

    // Draws one frame; the list is valid only during the call.
    virtual void Render(const DrawList& list) = 0;

    // Asks for the next rendered frame to be written to `file` as a PNG.
    // Returns false (and logs why) when this renderer can't capture.
    virtual bool RequestCapture(const std::filesystem::path& file) = 0;
};

}  // namespace engine
