// The game clock as the hooks see it. The headless host advances it by exactly
// 1/60 s per frame; the desktop host by the measured frame time.
#pragma once

#include <cstdint>

namespace engine {

class Time {
  public:
    // Seconds between the previous frame and this one.
    static double DeltaTime() { return deltaTime_; }
    // Game time in seconds since the scene began; 0 before the first frame.
    static double GameTime() { return gameTime_; }
    // Frames begun since the scene began: 1 during the first frame.
    static std::uint64_t FrameCount() { return frameCount_; }

  private:
    friend class Scene;
    static double deltaTime_;
    static double gameTime_;
    static std::uint64_t frameCount_;
};

}  // namespace engine
