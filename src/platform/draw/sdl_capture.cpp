#include "platform/draw/sdl_capture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <system_error>

#include "platform/system/log.h"

namespace engine {

bool SaveRendererToPng(SDL_Renderer* renderer, const std::filesystem::path& file) {
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0 || width <= 0 || height <= 0) {
        LogError("Error: can't capture the screen to " + file.string() + ": " + SDL_GetError());
        return false;
    }
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) {
        LogError("Error: can't capture the screen to " + file.string() + ": " + SDL_GetError());
        return false;
    }
    bool ok = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, surface->pixels,
                                   surface->pitch) == 0;
    std::string error = ok ? "" : SDL_GetError();
    if (ok) {
        // A screen has no transparency: make every pixel opaque, since some
        // renderers leave the alpha of cleared pixels at zero.
        auto* pixels = static_cast<Uint8*>(surface->pixels);
        for (int y = 0; y < height; ++y) {
            Uint8* row = pixels + static_cast<std::ptrdiff_t>(y) * surface->pitch;
            for (int x = 0; x < width; ++x) {
                row[x * 4 + 3] = 255;
            }
        }
    }
    std::error_code ec;
    if (ok && file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    const std::filesystem::path temp = file.string() + ".part";
    if (ok && IMG_SavePNG(surface, temp.string().c_str()) != 0) {
        ok = false;
        error = IMG_GetError();
    }
    SDL_FreeSurface(surface);
    if (ok) {
        std::filesystem::rename(temp, file, ec);
        if (ec) {
            ok = false;
            error = ec.message();
        }
    }
    if (!ok) {
        std::filesystem::remove(temp, ec);
        LogError("Error: can't capture the screen to " + file.string() + ": " + error);
        return false;
    }
    Log("Screen captured to " + file.string() + " (" + std::to_string(width) + "x" +
        std::to_string(height) + ")");
    return true;
}

}  // namespace engine
