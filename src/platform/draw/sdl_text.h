// Text for the SDL renderer: lays out a label's markup runs with SDL2_ttf and
// keeps the rendered runs as textures, so that a label that does not change
// costs no rasterising and no allocation from one frame to the next.
//
// Runs are rendered white and tinted when drawn, so a colour or alpha tween on
// a label never re-renders its text. Runs are rasterised at the size they have
// on screen (the label's pixels times the scale passed in), which keeps text
// sharp on a large window and cheap on a small one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/label.h"
#include "platform/engine/label_markup.h"
#include "platform/system/math.h"

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace engine {

// One rendered run of a laid-out label. Coordinates are the label's own pixels
// with the origin at the centre of its layout box and y growing downwards.
struct TextQuad {
    SDL_Texture* texture = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool hasColor = false;  // the run's own <color>, else the label's colour
    Color color;
};

class SdlText {
  public:
    explicit SdlText(SDL_Renderer* renderer);
    ~SdlText();
    SdlText(const SdlText&) = delete;
    SdlText& operator=(const SdlText&) = delete;

    // The quads of a label drawn at `scale` screen pixels per label pixel. Valid
    // until the next call for the same label or the next EndFrame(). Empty when
    // the label's font cannot be opened (logged once).
    const std::vector<TextQuad>& Layout(const Label& label, float scale);

    // The size of a label's text block in label pixels (for tests and layout).
    Vec2 BlockSize(const Label& label, float scale);

    // Drops textures and layouts that were not used for a while.
    void EndFrame();

    std::size_t CachedRuns() const { return runs_.size(); }

  private:
    struct FontEntry {
        TTF_Font* font = nullptr;
    };
    struct RunEntry {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        std::uint64_t lastUsed = 0;
    };
    struct LayoutEntry {
        // What the layout was made from; any difference lays it out again.
        std::string text;
        std::string font;
        int fontSize = 0;
        TextAlign alignment = TextAlign::MiddleCenter;
        bool richText = true;
        float lineSpacing = 1.0f;
        Vec2 boxSize;
        int scaleKey = 0;
        Vec2 blockSize;
        std::vector<TextQuad> quads;
        std::vector<std::string> runKeys;  // keeps the runs' textures alive
        std::uint64_t lastUsed = 0;
    };

    TTF_Font* Font(const std::string& path, int pixelSize, int style);
    RunEntry* Run(const std::string& path, const std::string& text, int pixelSize, int style,
                  std::string* key);
    void Build(const Label& label, float scale, LayoutEntry& entry);

    SDL_Renderer* renderer_ = nullptr;
    bool ttfReady_ = false;
    std::uint64_t frame_ = 1;
    std::unordered_map<std::string, FontEntry> fonts_;
    std::unordered_map<std::string, RunEntry> runs_;
    std::unordered_map<const Label*, LayoutEntry> layouts_;
    std::vector<TextQuad> empty_;
};

}  // namespace engine
