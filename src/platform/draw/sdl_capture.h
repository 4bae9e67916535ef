// Writing what an SDL renderer has drawn to a PNG file.
#pragma once

#include <filesystem>

struct SDL_Renderer;

namespace engine {

// Reads the renderer's current target (call after drawing, before presenting)
// and writes it as a PNG. Writes through a temporary file, so a failed capture
// never leaves a half-written picture under the name. Logs and returns false
// on failure.
bool SaveRendererToPng(SDL_Renderer* renderer, const std::filesystem::path& file);

}  // namespace engine
