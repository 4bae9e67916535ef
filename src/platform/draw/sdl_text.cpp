/*
 * Turns a label into textured quads through three caches: open fonts, rendered runs, and finished
 * layouts found by the label's address. Layout compares the label with the inputs stored for it
 * and calls Build only when something differs; Build fetches each run's texture through Run, which
 * opens its font through Font, and then places the quads. Layouts and runs are stamped with frame_
 * when used, and EndFrame advances that counter and drops what has gone stale, while fonts stay
 * open until the destructor.
 */
#include "platform/draw/sdl_text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/assets.h"
#include "platform/system/log.h"

namespace engine {

namespace {

// Textures and layouts unused for this many frames are released: a label that
// was hidden for a few seconds renders again, one destroyed frees its memory.
constexpr std::uint64_t kKeepFrames = 300;

int StyleOf(const LabelRun& run) {
    return (run.bold ? TTF_STYLE_BOLD : 0) | (run.italic ? TTF_STYLE_ITALIC : 0);
}

std::string FontPathOf(const Label& label) {
    Assets& assets = Assets::Instance();
    return (label.font.empty() ? assets.DefaultFontPath()
                               : assets.PathOf(AssetKind::Font, label.font))
        .string();
}

std::string FontNameOf(const Label& label) {
    return label.font.empty() ? "fonts/game" : label.font;
}

// Rounds the scale to steps of 1/64, so a tiny change in scale keeps the cached layout: 1.5 gives
// 96, and 1.505 gives 96.32, which is 96 too.
int ScaleKey(float scale) {
    return static_cast<int>(std::lround(scale * 64.0f));
}

}  // namespace

SdlText::SdlText(SDL_Renderer* renderer) : renderer_(renderer) {
    if (TTF_Init() != 0) {
        LogError(std::string("Error: can't start SDL_ttf: ") + TTF_GetError());
        return;
    }
    ttfReady_ = true;
}

SdlText::~SdlText() {
    // Textures go first and need the renderer to be still alive; fonts have to be closed before
    // TTF_Quit.
    for (auto& [key, run] : runs_) {
        SDL_DestroyTexture(run.texture);
    }
    for (auto& [key, font] : fonts_) {
        if (font.font != nullptr) {
            TTF_CloseFont(font.font);
        }
    }
    if (ttfReady_) {
        TTF_Quit();
    }
}

TTF_Font* SdlText::Font(const std::string& path, int pixelSize, int style) {
    // Style is part of the key because TTF_SetFontStyle changes the font object itself: if it were
    // shared, a bold run would alter the plain one's metrics.
    std::string key = std::to_string(pixelSize) + "|" + std::to_string(style) + "|" + path;
    auto it = fonts_.find(key);
    if (it != fonts_.end()) {
        return it->second.font;
    }
    TTF_Font* font = ttfReady_ ? TTF_OpenFont(path.c_str(), pixelSize) : nullptr;
    if (font != nullptr) {
        TTF_SetFontStyle(font, style);
        // Light hinting keeps kana and kanji strokes even at small sizes.
        TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    }
    // A failed open is stored as null too, so the file isn't tried again for each layout.
    fonts_.emplace(std::move(key), FontEntry{font});
    return font;
}

// Returns a pointer into runs_, which stays valid while other runs are added, or null on failure.
// Failures aren't cached, so the next Build tries again. A new entry has lastUsed 0 and the caller
// has to stamp it, or the next sweep could drop it.
SdlText::RunEntry* SdlText::Run(const std::string& path, const std::string& text, int pixelSize,
                                int style, std::string* key) {
    *key = std::to_string(pixelSize) + "|" + std::to_string(style) + "|" + path + "|" + text;
    auto it = runs_.find(*key);
    if (it != runs_.end()) {
        return &it->second;
    }
    TTF_Font* font = Font(path, pixelSize, style);
    if (font == nullptr) {
        return nullptr;
    }
    SDL_Surface* surface =
        TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (surface == nullptr) {
        LogWarning(std::string("Failed: can't render text \"") + text + "\": " + TTF_GetError());
        return nullptr;
    }
    RunEntry entry;
    entry.width = surface->w;
    entry.height = surface->h;
    entry.texture = SDL_CreateTextureFromSurface(renderer_, surface);
    SDL_FreeSurface(surface);
    if (entry.texture == nullptr) {
        LogWarning(std::string("Failed: can't make a texture for text \"") + text +
                   "\": " + SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
    return &runs_.emplace(*key, entry).first->second;
}

void SdlText::Build(const Label& label, float scale, LayoutEntry& entry) {
    // The inputs are stored before anything can fail, so a label whose font can't be opened counts
    // as laid out with no quads and isn't rebuilt every frame.
    entry.text = label.text;
    entry.font = label.font;
    entry.fontSize = label.fontSize;
    entry.alignment = label.alignment;
    entry.richText = label.richText;
    entry.lineSpacing = label.lineSpacing;
    entry.boxSize = label.boxSize;
    entry.scaleKey = ScaleKey(scale);
    entry.quads.clear();
    entry.runKeys.clear();
    entry.blockSize = {};

    const std::string path = FontPathOf(label);
    // Label size to raster size, never below 1: size 10 at scale 0.04 rounds to 0 and becomes 1.
    const auto pixels = [scale](int size) {
        return std::max(1, static_cast<int>(std::lround(size * scale)));
    };
    TTF_Font* baseFont = Font(path, pixels(std::max(1, label.fontSize)), 0);
    if (baseFont == nullptr) {
        Assets::Instance().ReportFailure(AssetKind::Font, FontNameOf(label), path,
                                         ttfReady_ ? TTF_GetError() : "SDL_ttf is not running");
        return;
    }

    const std::vector<LabelRun>& runs = label.Runs();
    int lineCount = 0;
    for (const LabelRun& run : runs) {
        lineCount = std::max(lineCount, run.line + 1);
    }
    // Line breaks at the end still count as (empty) lines.
    lineCount = std::max(
        lineCount, 1 + static_cast<int>(std::count(label.text.begin(), label.text.end(), '\n')));

    struct Line {
        float width = 0.0f;
        float ascent = 0.0f;
        float skip = 0.0f;
        std::size_t firstQuad = 0;
        std::size_t quadCount = 0;
    };
    std::vector<Line> lines(static_cast<std::size_t>(lineCount));
    std::vector<float> runAscent;
    for (Line& line : lines) {
        line.ascent = TTF_FontAscent(baseFont) / scale;
        line.skip = TTF_FontLineSkip(baseFont) / scale;
    }
    std::vector<bool> lineHasRun(lines.size(), false);

    for (const LabelRun& run : runs) {
        if (run.text.empty() || run.line < 0) {
            continue;
        }
        const int px = pixels(std::max(1, run.size));
        std::string key;
        RunEntry* rendered = Run(path, run.text, px, StyleOf(run), &key);
        TTF_Font* font = Font(path, px, StyleOf(run));
        if (rendered == nullptr || font == nullptr) {
            continue;
        }
        rendered->lastUsed = frame_;
        Line& line = lines[static_cast<std::size_t>(run.line)];
        const float ascent = TTF_FontAscent(font) / scale;
        const float skip = TTF_FontLineSkip(font) / scale;
        // The first run replaces the base font's metrics instead of taking the maximum, so a line
        // holding only small text is lower than a default line. Later runs can only raise it.
        if (!lineHasRun[static_cast<std::size_t>(run.line)]) {
            lineHasRun[static_cast<std::size_t>(run.line)] = true;
            line.ascent = ascent;
            line.skip = skip;
            line.firstQuad = entry.quads.size();
        } else {
            line.ascent = std::max(line.ascent, ascent);
            line.skip = std::max(line.skip, skip);
        }
        TextQuad quad;
        quad.texture = rendered->texture;
        quad.x = line.width;  // relative to the line start for now
        quad.y = ascent;      // the run's own ascent for now, placed on the baseline below
        quad.width = rendered->width / scale;
        quad.height = rendered->height / scale;
        quad.hasColor = run.hasColor;
        quad.color = run.color;
        line.width += quad.width;
        // firstQuad and quadCount describe one unbroken range, so the runs of a line have to
        // follow one another in label.Runs().
        ++line.quadCount;
        entry.quads.push_back(quad);
        entry.runKeys.push_back(std::move(key));
    }

    float blockHeight = 0.0f;
    float blockWidth = 0.0f;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i].skip *= label.lineSpacing;
        // The last line needs only its own height, not the gap to a next one.
        blockHeight += lines[i].skip;
        blockWidth = std::max(blockWidth, lines[i].width);
    }
    entry.blockSize = {blockWidth, blockHeight};

    const float boxW = label.boxSize.x;
    const float boxH = label.boxSize.y;
    float top = 0.0f;
    // The box centre is 0 and y grows downwards: with a box 100 high and a block of 40, top is -50
    // for upper, -20 for middle and 10 for lower.
    switch (label.alignment) {
        case TextAlign::UpperLeft:
        case TextAlign::UpperCenter:
        case TextAlign::UpperRight:
            top = -boxH * 0.5f;
            break;
        case TextAlign::MiddleLeft:
        case TextAlign::MiddleCenter:
        case TextAlign::MiddleRight:
            top = -blockHeight * 0.5f;
            break;
        case TextAlign::LowerLeft:
        case TextAlign::LowerCenter:
        case TextAlign::LowerRight:
            top = boxH * 0.5f - blockHeight;
            break;
    }
    // Depends on TextAlign counting from 0 in rows of left, centre, right; reordering the enum
    // would break the columns.
    const int column = static_cast<int>(label.alignment) % 3;  // 0 left, 1 centre, 2 right
    float lineTop = top;
    for (const Line& line : lines) {
        float left = -boxW * 0.5f;
        if (column == 1) {
            left = -line.width * 0.5f;
        } else if (column == 2) {
            left = boxW * 0.5f - line.width;
        }
        // Runs of different sizes share a baseline: with ascents 30 and 20 on a line starting at
        // 0, the baseline is 30 and the quads' tops land at 0 and 10.
        const float baseline = lineTop + line.ascent;
        for (std::size_t q = line.firstQuad; q < line.firstQuad + line.quadCount; ++q) {
            TextQuad& quad = entry.quads[q];
            quad.x += left;
            quad.y = baseline - quad.y;
        }
        lineTop += line.skip;
    }
}

const std::vector<TextQuad>& SdlText::Layout(const Label& label, float scale) {
    if (!(scale > 0.0f) || label.text.empty()) {
        return empty_;
    }
    LayoutEntry& entry = layouts_[&label];
    // lastUsed 0 marks an entry just created by the lookup, since frame_ starts at 1. Comparing
    // every input also covers a new label that reuses the address of a destroyed one.
    const bool same = entry.lastUsed != 0 && entry.scaleKey == ScaleKey(scale) &&
                      entry.fontSize == label.fontSize && entry.alignment == label.alignment &&
                      entry.richText == label.richText && entry.lineSpacing == label.lineSpacing &&
                      entry.boxSize == label.boxSize && entry.text == label.text &&
                      entry.font == label.font;
    if (!same) {
        Build(label, scale, entry);
    } else {
        // The quads hold bare texture pointers, so the runs have to be stamped on a hit as well;
        // otherwise the sweep would destroy textures this layout still uses.
        for (const std::string& key : entry.runKeys) {
            auto it = runs_.find(key);
            if (it != runs_.end()) {
                it->second.lastUsed = frame_;
            }
        }
    }
    entry.lastUsed = frame_;
    return entry.quads;
}

Vec2 SdlText::BlockSize(const Label& label, float scale) {
    Layout(label, scale);
    auto it = layouts_.find(&label);
    return it != layouts_.end() ? it->second.blockSize : Vec2{};
}

void SdlText::EndFrame() {
    ++frame_;
    if (frame_ % 60 != 0) {
        return;  // sweeping once a second is plenty
    }
    // Each use stamps a layout and its runs with the same frame, so a run is never older than a
    // layout using it and no kept layout loses a texture. An entry last used in frame 59 goes at
    // frame 360, one last used in frame 60 at 420.
    for (auto it = layouts_.begin(); it != layouts_.end();) {
        it = (frame_ - it->second.lastUsed > kKeepFrames) ? layouts_.erase(it) : std::next(it);
    }
    for (auto it = runs_.begin(); it != runs_.end();) {
        if (frame_ - it->second.lastUsed > kKeepFrames) {
            SDL_DestroyTexture(it->second.texture);
            it = runs_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace engine
