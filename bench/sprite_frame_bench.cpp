// One drawn frame of the desktop host's drawing code: 300 sprites (moving and
// turning every frame, tinted, in depth order) and 20 labels on a UI layer
// (Japanese and English with markup; one of them a counter whose text changes
// every frame). Draws into SDL's software renderer at 540 x 960, which every
// machine has; a window's GPU renderer is faster still.
//
// Prints the median, 95th percentile and maximum time of a whole frame
// (scene step with its draw list, drawing) and of the drawing alone.
//
//   bench_sprite_frame [--frames N]     (default 600)

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/draw/sdl_drawer.h"
#include "platform/engine/assets.h"
#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/component.h"
#include "platform/engine/label.h"
#include "platform/engine/object.h"
#include "platform/engine/renderer.h"
#include "platform/engine/scene.h"
#include "platform/engine/sprite.h"
#include "platform/system/files.h"
#include "platform/system/screen.h"

namespace {

using Clock = std::chrono::steady_clock;

class TimedRenderer final : public engine::Renderer {
  public:
    explicit TimedRenderer(SDL_Renderer* renderer) : drawer_(renderer) {}
    void Render(const engine::DrawList& list) override {
        const auto start = Clock::now();
        drawer_.Draw(list);
        drawSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        quads = drawer_.DrawnQuads();
    }
    bool RequestCapture(const std::filesystem::path&) override { return false; }

    std::vector<double> drawSeconds;
    int quads = 0;

  private:
    engine::SdlDrawer drawer_;
};

struct Spinner : engine::Component {
    float speed = 90.0f;
    void Update() override {
        engine::Object* o = Owner();
        o->SetLocalRotationZ(o->LocalRotationZ() + speed / 60.0f);
    }
};

struct CounterText : engine::Component {
    engine::Label* label = nullptr;
    int value = 0;
    void Update() override {
        label->text = "<color=yellow>" + std::to_string(++value) + "</color> steps";
    }
};

void Print(const char* what, std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    const auto at = [&](double q) {
        return seconds[std::min(seconds.size() - 1, static_cast<std::size_t>(q * seconds.size()))] *
               1e3;
    };
    std::printf("%-34s %9.3f %9.3f %9.3f\n", what, at(0.5), at(0.95), seconds.back() * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 600;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::max(10, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--frames N]\n", argv[0]);
            return 2;
        }
    }
    const std::filesystem::path assets = std::filesystem::path(TARNHILL_BENCH_ASSETS);
    engine::Assets::Instance().SetRoot(assets);
    if (!std::filesystem::exists(engine::Assets::Instance().DefaultFontPath())) {
        std::fprintf(stderr,
                     "bench_sprite_frame: no baked assets in %s (build bake_art and bake_fonts)\n",
                     assets.string().c_str());
        return 1;
    }

    const int width = 540;
    const int height = 960;
    engine::Screen::SetSize(width, height);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = surface != nullptr ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (sdl == nullptr) {
        std::fprintf(stderr, "bench_sprite_frame: no software renderer: %s\n", SDL_GetError());
        return 1;
    }

    {
        engine::Scene scene;
        TimedRenderer renderer(sdl);
        scene.SetRenderer(&renderer);

        const char* textures[] = {"art/demo/block", "art/demo/stone", "art/demo/climber"};
        for (int i = 0; i < 300; ++i) {
            engine::Object* o = engine::Object::Create("sprite" + std::to_string(i));
            o->SetPosition({-3.0f + 6.0f * ((i * 37) % 100) / 100.0f,
                            -5.0f + 10.0f * ((i * 61) % 100) / 100.0f, static_cast<float>(i % 7)});
            o->SetLocalScale({0.5f, 0.5f});
            engine::Sprite* sprite = o->AddComponent<engine::Sprite>();
            sprite->image.texture = textures[i % 3];
            sprite->color = {1.0f, 0.6f + 0.4f * (i % 2), 1.0f, 0.9f};
            o->AddComponent<Spinner>()->speed = 30.0f + i % 90;
        }
        engine::Object* layer = engine::Object::Create("Canvas");
        layer->AddComponent<engine::Canvas>();
        for (int i = 0; i < 20; ++i) {
            engine::Object* o = engine::Object::Create("label" + std::to_string(i), layer);
            o->SetLocalPosition({0.0f, 440.0f - 44.0f * i, 0.0f});
            engine::Label* label = o->AddComponent<engine::Label>();
            label->fontSize = 28;
            label->boxSize = {600.0f, 40.0f};
            label->text =
                (i % 2 == 0)
                    ? "<color=#ffcc00>ステージ " + std::to_string(i + 1) + "</color> のぼれ！"
                    : "Stage <size=34>" + std::to_string(i + 1) + "</size>: climb!";
            if (i == 0) {
                o->AddComponent<CounterText>()->label = label;
            }
        }

        // Warm-up: textures load and text is rasterised once.
        for (int i = 0; i < 10; ++i) {
            scene.Step(1.0 / 60.0);
        }
        renderer.drawSeconds.clear();
        std::vector<double> frameSeconds;
        frameSeconds.reserve(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            const auto start = Clock::now();
            scene.Step(1.0 / 60.0);
            frameSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        std::printf(
            "sprite frame: 300 sprites, 20 labels, %dx%d, SDL software renderer, %d frames (%d "
            "quads)\n",
            width, height, frames, renderer.quads);
        std::printf("%-34s %9s %9s %9s\n", "", "median ms", "p95 ms", "max ms");
        Print("whole frame (step + draw)", frameSeconds);
        Print("drawing only", renderer.drawSeconds);
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
    return 0;
}
