#include "platform/system/screen.h"

#include "platform/system/game_time.h"

namespace engine {

// The desktop window's default: a 9:16 portrait phone.
int Screen::width_ = 540;
int Screen::height_ = 960;

void Screen::SetSize(int width, int height) {
    if (width > 0 && height > 0) {
        width_ = width;
        height_ = height;
    }
}

double Time::deltaTime_ = 0.0;
double Time::gameTime_ = 0.0;
std::uint64_t Time::frameCount_ = 0;

}  // namespace engine
