// Draws the scene's draw list into any SDL_Renderer: the window's renderer on
// the desktop host, a software renderer on a surface when the headless host
// captures the screen. Sprites and text runs are drawn as textured quads
// through SDL_RenderGeometry, so every transform the scene can make (pivot,
// z rotation, scale, mirroring) and every tint with alpha is drawn exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/draw/sdl_text.h"
#include "platform/engine/draw_list.h"
#include "platform/system/math.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

class SdlDrawer {
  public:
    explicit SdlDrawer(SDL_Renderer* renderer);
    ~SdlDrawer();
    SdlDrawer(const SdlDrawer&) = delete;
    SdlDrawer& operator=(const SdlDrawer&) = delete;

    // Clears to the view's background and draws every item back to front.
    void Draw(const DrawList& list);

    // The texture of an image asset (loaded on first use), or of a runtime
    // image (runtime_image.h), or null when it is missing or unreadable (logged once by the asset
    // registry). A texture not drawn for kKeepFrames frames is let go (the art of a screen that is
    // hidden, such as the title's while a stage plays) and loaded again when
    // it is next drawn; screens come back behind the scene switch's cover.
    SDL_Texture* Texture(const std::string& name, int* width, int* height);

    static constexpr std::uint64_t kKeepFrames = 300;

    SdlText& Text() { return text_; }
    std::size_t CachedTextures() const { return textures_.size(); }
    int DrawnQuads() const { return drawnQuads_; }

  private:
    struct TextureEntry {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        std::uint64_t lastUsed = 0;
        // Runtime images (runtime_image.h): the version last uploaded.
        std::uint64_t version = 0;
    };

    // The texture of a runtime image, uploaded again when its pixels changed;
    // null when no such image is set (any more).
    SDL_Texture* RuntimeTexture(const std::string& name, int* width, int* height);

    // Once a second: destroys the textures not drawn for kKeepFrames frames.
    void SweepTextures();

    void DrawSprite(const DrawItem& item, const Affine2& toScreen);
    void DrawLabel(const DrawItem& item, const Affine2& toScreen);
    // One textured quad: content corners (x0, y0)-(x1, y1), y up, texture
    // coordinates u0..u1, v0..v1 (v down), tinted.
    void Quad(SDL_Texture* texture, const Affine2& toScreen, float x0, float y0, float x1, float y1,
              float u0, float v0, float u1, float v1, const Color& tint);

    SDL_Renderer* renderer_ = nullptr;
    std::unordered_map<std::string, TextureEntry> textures_;
    SdlText text_;
    int drawnQuads_ = 0;
    std::uint64_t frame_ = 1;
};

}  // namespace engine
