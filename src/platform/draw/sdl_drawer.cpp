#include "platform/draw/sdl_drawer.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/assets.h"
#include "platform/engine/label.h"
#include "platform/engine/runtime_image.h"
#include "platform/engine/sprite.h"

namespace engine {

namespace {

Uint8 ToByte(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

SDL_Color ToSdl(const Color& c) {
    return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
}

}  // namespace

SdlDrawer::SdlDrawer(SDL_Renderer* renderer) : renderer_(renderer), text_(renderer) {}

SdlDrawer::~SdlDrawer() {
    for (auto& [name, entry] : textures_) {
        if (entry.texture != nullptr) {
            SDL_DestroyTexture(entry.texture);
        }
    }
}

SDL_Texture* SdlDrawer::RuntimeTexture(const std::string& name, int* width, int* height) {
    const RuntimeImage* image = RuntimeImages::Instance().Find(name);
    auto it = textures_.find(name);
    if (image == nullptr) {
        if (it != textures_.end()) {
            if (it->second.texture != nullptr) {
                SDL_DestroyTexture(it->second.texture);
            }
            textures_.erase(it);
        }
        return nullptr;
    }
    if (it == textures_.end()) {
        it = textures_.emplace(name, TextureEntry{}).first;
    }
    TextureEntry& entry = it->second;
    if (entry.texture != nullptr &&
        (entry.width != image->width || entry.height != image->height)) {
        SDL_DestroyTexture(entry.texture);
        entry.texture = nullptr;
    }
    if (entry.texture == nullptr) {
        // Streaming, so that a video's frames are written into the same texture.
        entry.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32,
                                          SDL_TEXTUREACCESS_STREAMING, image->width, image->height);
        if (entry.texture == nullptr) {
            textures_.erase(it);
            return nullptr;
        }
        SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
        entry.width = image->width;
        entry.height = image->height;
        entry.version = 0;
    }
    if (entry.version != image->version) {
        SDL_UpdateTexture(entry.texture, nullptr, image->rgba.data(), image->width * 4);
        entry.version = image->version;
    }
    entry.lastUsed = frame_;
    *width = entry.width;
    *height = entry.height;
    return entry.texture;
}

SDL_Texture* SdlDrawer::Texture(const std::string& name, int* width, int* height) {
    if (RuntimeImages::IsRuntimeName(name)) {
        return RuntimeTexture(name, width, height);
    }
    auto it = textures_.find(name);
    if (it == textures_.end()) {
        TextureEntry entry;
        Assets& assets = Assets::Instance();
        const auto path = assets.PathOf(AssetKind::Image, name);
        if (SDL_Surface* surface = IMG_Load(path.string().c_str())) {
            entry.texture = SDL_CreateTextureFromSurface(renderer_, surface);
            entry.width = surface->w;
            entry.height = surface->h;
            SDL_FreeSurface(surface);
            if (entry.texture == nullptr) {
                assets.ReportFailure(AssetKind::Image, name, path, SDL_GetError());
            } else {
                SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
            }
        } else {
            std::error_code ec;
            assets.ReportFailure(
                AssetKind::Image, name, path,
                std::filesystem::exists(path, ec) ? IMG_GetError() : "no such file");
        }
        // A failure is remembered too, so the file is not tried every frame.
        it = textures_.emplace(name, entry).first;
    }
    it->second.lastUsed = frame_;
    *width = it->second.width;
    *height = it->second.height;
    return it->second.texture;
}

void SdlDrawer::Quad(SDL_Texture* texture, const Affine2& toScreen, float x0, float y0, float x1,
                     float y1, float u0, float v0, float u1, float v1, const Color& tint) {
    const SDL_Color color = ToSdl(tint);
    if (color.a == 0) {
        return;
    }
    const Vec2 p[4] = {toScreen.Apply({x0, y1}), toScreen.Apply({x1, y1}), toScreen.Apply({x1, y0}),
                       toScreen.Apply({x0, y0})};
    // Top-left, top-right, bottom-right, bottom-left of the region.
    SDL_Vertex vertices[4] = {
        {{p[0].x, p[0].y}, color, {u0, v0}},
        {{p[1].x, p[1].y}, color, {u1, v0}},
        {{p[2].x, p[2].y}, color, {u1, v1}},
        {{p[3].x, p[3].y}, color, {u0, v1}},
    };
    static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer_, texture, vertices, 4, kIndices, 6);
    ++drawnQuads_;
}

void SdlDrawer::DrawSprite(const DrawItem& item, const Affine2& toScreen) {
    const Sprite& sprite = *item.sprite;
    if (sprite.image.Empty()) {
        return;
    }
    int texW = 0;
    int texH = 0;
    SDL_Texture* texture = Texture(sprite.image.texture, &texW, &texH);
    if (texture == nullptr || texW <= 0 || texH <= 0) {
        return;
    }
    Rect region = sprite.image.rect;
    if (region.Empty()) {
        region = {0.0f, 0.0f, static_cast<float>(texW), static_cast<float>(texH)};
    }
    const float x0 = -sprite.image.pivot.x * region.width;
    const float y0 = -sprite.image.pivot.y * region.height;
    float u0 = region.x / texW;
    float u1 = (region.x + region.width) / texW;
    float v0 = region.y / texH;
    float v1 = (region.y + region.height) / texH;
    if (sprite.flipX) {
        std::swap(u0, u1);
    }
    if (sprite.flipY) {
        std::swap(v0, v1);
    }
    Quad(texture, toScreen, x0, y0, x0 + region.width, y0 + region.height, u0, v0, u1, v1,
         item.color);
}

void SdlDrawer::DrawLabel(const DrawItem& item, const Affine2& toScreen) {
    const Label& label = *item.label;
    // Rasterise at the size the label has on screen.
    const float scale = std::sqrt(std::abs(toScreen.Determinant()));
    if (!(scale > 0.0f)) {
        return;
    }
    for (const TextQuad& q : text_.Layout(label, scale)) {
        Color tint = item.color;
        if (q.hasColor) {
            tint = {q.color.r, q.color.g, q.color.b, q.color.a * item.color.a};
        }
        // Text quads run y down from the box's centre; content runs y up.
        Quad(q.texture, toScreen, q.x, -(q.y + q.height), q.x + q.width, -q.y, 0.0f, 0.0f, 1.0f,
             1.0f, tint);
    }
}

void SdlDrawer::Draw(const DrawList& list) {
    drawnQuads_ = 0;
    const SDL_Color bg = ToSdl(list.view.background);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, 255);
    SDL_RenderClear(renderer_);
    for (const DrawItem& item : list.items) {
        const Affine2 toScreen = list.view.worldToScreen * item.transform;
        if (item.kind == DrawItem::Kind::Sprite && item.sprite != nullptr) {
            DrawSprite(item, toScreen);
        } else if (item.kind == DrawItem::Kind::Label && item.label != nullptr) {
            DrawLabel(item, toScreen);
        }
    }
    text_.EndFrame();
    SweepTextures();
}

void SdlDrawer::SweepTextures() {
    ++frame_;
    if (frame_ % 60 != 0) {
        return;
    }
    bool dropped = false;
    for (auto it = textures_.begin(); it != textures_.end();) {
        // A failed load (no texture) stays remembered, so the file is not
        // tried again every frame.
        if (it->second.texture != nullptr && frame_ - it->second.lastUsed > kKeepFrames) {
            SDL_DestroyTexture(it->second.texture);
            it = textures_.erase(it);
            dropped = true;
        } else {
            ++it;
        }
    }
#if defined(__GLIBC__)
    // Give the pixels back to the system, not only to the allocator.
    if (dropped) {
        malloc_trim(0);
    }
#endif
}

}  // namespace engine
