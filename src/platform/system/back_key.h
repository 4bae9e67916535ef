// The platform's back key (Android's back button; Escape on the desktop). The
// host reports presses; the game asks, once per frame, whether the key went
// down in this frame.
#pragma once

namespace engine {

class BackKey {
  public:
    // True during the one frame that follows a press reported by the host.
    static bool DownThisFrame();
    // Host side: the key went down (any thread-free moment between frames).
    static void Press();
};

}  // namespace engine
