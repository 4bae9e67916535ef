// Reading back captured screens in tests.
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarnhill_test {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

class Picture {
  public:
    explicit Picture(const std::filesystem::path& file) {
        SDL_Surface* loaded = IMG_Load(file.string().c_str());
        if (loaded != nullptr) {
            surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(loaded);
        }
    }
    ~Picture() {
        if (surface_ != nullptr) {
            SDL_FreeSurface(surface_);
        }
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    bool Loaded() const { return surface_ != nullptr; }
    int Width() const { return surface_ != nullptr ? surface_->w : 0; }
    int Height() const { return surface_ != nullptr ? surface_->h : 0; }

    Rgb At(int x, int y) const {
        const auto* row = static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch;
        return {row[x * 4], row[x * 4 + 1], row[x * 4 + 2]};
    }

    // Pixels in [x0, x1) x [y0, y1) that differ from `background` by more than
    // `tolerance` in any channel.
    int CountDifferent(int x0, int y0, int x1, int y1, Rgb background, int tolerance = 24) const {
        int count = 0;
        for (int y = std::max(0, y0); y < std::min(Height(), y1); ++y) {
            for (int x = std::max(0, x0); x < std::min(Width(), x1); ++x) {
                const Rgb p = At(x, y);
                if (std::abs(p.r - background.r) > tolerance ||
                    std::abs(p.g - background.g) > tolerance ||
                    std::abs(p.b - background.b) > tolerance) {
                    ++count;
                }
            }
        }
        return count;
    }

  private:
    SDL_Surface* surface_ = nullptr;
};

inline bool Near(Rgb a, Rgb b, int tolerance = 12) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// The build tree: TARNHILL_BINARY_DIR, else the working directory, which is
// where ctest runs the tests.
inline std::filesystem::path BinaryDir() {
    const char* binary = std::getenv("TARNHILL_BINARY_DIR");
    return binary != nullptr ? std::filesystem::path(binary) : std::filesystem::current_path();
}

inline std::filesystem::path BakedAssets() {
    return BinaryDir() / "assets";
}

}  // namespace tarnhill_test
