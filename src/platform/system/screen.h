// The screen (window or device display) in pixels. Screen coordinates have
// their origin at the top-left corner with y growing downwards, as the hosts'
// windows report them.
#pragma once

namespace engine {

class Screen {
  public:
    static int Width() { return width_; }
    static int Height() { return height_; }
    // Set by the host (at start and when the window is resized).
    static void SetSize(int width, int height);

  private:
    static int width_;
    static int height_;
};

}  // namespace engine
