// The desktop host in a real window, on a private Xvfb display: it draws a
// scene with a sprite and a Japanese label, captures the screen, and turns
// mouse, touch and keys into the pointer and the back key.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>

#include "picture.h"
#include "platform/engine/assets.h"
#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/component.h"
#include "platform/engine/label.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch.h"
#include "platform/engine/touch_area.h"
#include "platform/sdl/sdl_host.h"
#include "platform/system/back_key.h"
#include "platform/system/screen.h"
#include "xvfb_display.h"

// SDL 2.26 leaves libdbus's connection buffers allocated at exit, and libdbus
// is built without frame pointers, so LeakSanitizer can neither free nor match
// them. Leaks of our own drawing code are checked by the offscreen drawing
// tests, which run the same code without a window.
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}

namespace engine {
namespace {

namespace fs = std::filesystem;
using tarnhill_test::Near;
using tarnhill_test::Picture;
using tarnhill_test::Rgb;

struct Counter : Component {
    int downs = 0;
    int ups = 0;
    void OnPointerDown() override { ++downs; }
    void OnPointerUp() override { ++ups; }
};

struct BackWatcher : Component {
    int seen = 0;
    void Update() override { seen += BackKey::DownThisFrame() ? 1 : 0; }
};

class DesktopWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { tarnhill_test::SuiteDisplay::Start(); }
    static void TearDownTestSuite() { tarnhill_test::SuiteDisplay::Stop(); }

    void SetUp() override {
        ASSERT_TRUE(tarnhill_test::SuiteDisplay::Running()) << "Xvfb could not be started";
        Assets::Instance().Clear();
        Assets::Instance().SetRoot(tarnhill_test::BakedAssets());
        SdlHost::Options options;
        options.vsync = false;
        ASSERT_TRUE(host_.Open(options));
        scene_ = std::make_unique<Scene>();
    }
    void TearDown() override {
        scene_.reset();
        host_.Close();
    }

    SdlHost host_;
    std::unique_ptr<Scene> scene_;
};
TEST_F(DesktopWindow, DrawsSpritesAndJapaneseTextAndCapturesTheScreen) {
    EXPECT_EQ(Screen::Width(), 540);
    EXPECT_EQ(Screen::Height(), 960);
    Camera::Main()->background = {1.0f, 1.0f, 1.0f, 1.0f};
    Object* block = Object::Create("block");
    block->SetPosition({0.0f, -2.0f, 0.0f});
    block->AddComponent<Sprite>()->image.texture = "art/demo/block";
    Object* layer = Object::Create("Canvas");
    layer->AddComponent<Canvas>();
    Object* title = Object::Create("Title", layer);
    title->SetLocalPosition({0.0f, 300.0f, 0.0f});
    Label* label = title->AddComponent<Label>();
    label->text = "<size=64>ようこそ</size>\n<color=#ff0000>Tarnhill</color>";
    label->color = Color::Black();
    label->fontSize = 48;
    label->boxSize = {600.0f, 200.0f};

    const fs::path file =
        fs::temp_directory_path() / ("tarnhill_window_" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(host_.RequestCapture(file));
    EXPECT_EQ(host_.Run(*scene_, 3), 3);
    Picture picture(file);
    ASSERT_TRUE(picture.Loaded());
    EXPECT_EQ(picture.Width(), 540);
    EXPECT_EQ(picture.Height(), 960);
    const Rgb white{255, 255, 255};
    // Not blank, and the sprite's colour where the sprite is.
    EXPECT_GT(picture.CountDifferent(0, 0, 540, 960, white), 5000);
    const Vec2 at = Camera::Main()->WorldToScreen({0.0f, -2.1f});
    EXPECT_TRUE(
        Near(picture.At(static_cast<int>(at.x), static_cast<int>(at.y)), {0xff, 0x5a, 0x5f}));
    // The Japanese line (upper half of the label box) is inked in black.
    const float s = 540.0f / 640.0f;
    const int top = static_cast<int>(480 - 400 * s);
    const int middle = static_cast<int>(480 - 300 * s);
    int dark = 0;
    int red = 0;
    for (int y = top; y < static_cast<int>(480 - 200 * s); ++y) {
        for (int x = 0; x < 540; ++x) {
            const Rgb p = picture.At(x, y);
            if (y < middle) {
                dark += (p.r < 80 && p.g < 80 && p.b < 80) ? 1 : 0;
            } else {
                red += (p.r > 200 && p.g < 80 && p.b < 80) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(dark, 800);
    EXPECT_GT(red, 300);
    fs::remove(file);
}

TEST_F(DesktopWindow, MouseTouchAndKeysDriveThePointerAndTheBackKey) {
    Object* pad = Object::Create("Pad");
    pad->AddComponent<BoxArea>()->size = {6.4f, 20.0f};  // the whole screen
    Counter* counter = pad->AddComponent<Counter>();
    BackWatcher* back = pad->AddComponent<BackWatcher>();
    host_.Run(*scene_, 1);

    struct Step {
        const char* name;
        SDL_Event event;
    };
    auto mouse = [](Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        return e;
    };
    auto key = [](Uint32 type, SDL_Keycode sym) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        return e;
    };
    auto finger = [](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    };
    const struct {
        const char* name;
        std::vector<SDL_Event> events;
        int downs, ups;
        Vec2 position;  // where the pointer ends, in screen pixels
    } cases[] = {
        {"mouse click",
         {mouse(SDL_MOUSEBUTTONDOWN, 100, 200), mouse(SDL_MOUSEBUTTONUP, 120, 210)},
         1,
         1,
         {120, 210}},
        {"space taps the centre",
         {key(SDL_KEYDOWN, SDLK_SPACE), key(SDL_KEYUP, SDLK_SPACE)},
         1,
         1,
         {270, 480}},
        {"enter taps the centre",
         {key(SDL_KEYDOWN, SDLK_RETURN), key(SDL_KEYUP, SDLK_RETURN)},
         1,
         1,
         {270, 480}},
        // A second finger while the first is down is not a second pointer.
        {"touch",
         {finger(SDL_FINGERDOWN, 7, 0.25f, 0.5f), finger(SDL_FINGERDOWN, 8, 0.9f, 0.9f),
          finger(SDL_FINGERUP, 8, 0.9f, 0.9f), finger(SDL_FINGERUP, 7, 0.5f, 0.25f)},
         1,
         1,
         {270, 240}},
        {"escape is not a tap",
         {key(SDL_KEYDOWN, SDLK_ESCAPE), key(SDL_KEYUP, SDLK_ESCAPE)},
         0,
         0,
         {270, 240}},
    };
    for (const auto& c : cases) {
        const int downs = counter->downs;
        const int ups = counter->ups;
        for (const SDL_Event& e : c.events) {
            host_.HandleEvent(e, *scene_);
        }
        scene_->Step(1.0 / 60.0);
        EXPECT_EQ(counter->downs - downs, c.downs) << c.name;
        EXPECT_EQ(counter->ups - ups, c.ups) << c.name;
        EXPECT_NEAR(Pointer::ScreenPosition().x, c.position.x, 1.0f) << c.name;
        EXPECT_NEAR(Pointer::ScreenPosition().y, c.position.y, 1.0f) << c.name;
    }
    // Escape went down once: seen in exactly one frame.
    scene_->Step(1.0 / 60.0);
    EXPECT_EQ(back->seen, 1);
}

TEST_F(DesktopWindow, ResizingChangesTheScreenAndTheVisibleWorld) {
    const float before = Camera::Main()->HalfHeight();
    SDL_SetWindowSize(host_.Window(), 540, 1170);
    host_.Run(*scene_, 3);  // the size change arrives as an event
    EXPECT_EQ(Screen::Width(), 540);
    EXPECT_EQ(Screen::Height(), 1170);
    EXPECT_GT(Camera::Main()->HalfHeight(), before);
    EXPECT_NEAR(Camera::Main()->HalfWidth(), 3.2f, 0.01f);  // always 6.4 units across
    // Screen to world follows the new size: the bottom edge is at -HalfHeight.
    EXPECT_NEAR(Camera::Main()->ScreenToWorld(Vec2{270.0f, 1170.0f}).y,
                -Camera::Main()->HalfHeight(), 0.02f);
}

// The game's own program, as a player starts it: the demo in a window,
// captured after 60 frames.
TEST_F(DesktopWindow, TheGameShowsTheDemoAndCapturesItFromTheCommandLine) {
    host_.Close();  // the program opens its own window
    const fs::path program = tarnhill_test::BinaryDir() / "src" / "app" / "tarnhill";
    ASSERT_TRUE(fs::exists(program)) << "build the tarnhill target first";
    const fs::path file =
        fs::temp_directory_path() / ("tarnhill_demo_" + std::to_string(::getpid()) + ".png");
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 TARNHILL_ASSETS_DIR='" +
                                tarnhill_test::BakedAssets().string() + "' '" + program.string() +
                                "' --demo --frames 60 --screenshot '" + file.string() +
                                "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Picture picture(file);
    ASSERT_TRUE(picture.Loaded());
    ASSERT_EQ(picture.Width(), 540);
    ASSERT_EQ(picture.Height(), 960);
    // Not blank: the sky alone has many shades.
    const Rgb corner = picture.At(5, 5);
    EXPECT_GT(picture.CountDifferent(0, 0, 540, 960, corner), 100000);
    // The play button's green where the button is: world (-0.6, -2) on a
    // 540 x 960 screen (84.36 pixels per unit, the camera at the origin).
    const float ppu = 960.0f / 11.38f;
    EXPECT_TRUE(
        Near(picture.At(static_cast<int>(270 - 0.6f * ppu), static_cast<int>(480 + 2.0f * ppu)),
             {0x3e, 0xcf, 0x5a}, 16));
    // The Japanese title: dark or coloured ink on the pale sky around canvas
    // y = 360 (its first line), where nothing else is drawn.
    const float s = 540.0f / 640.0f;
    const int y0 = static_cast<int>(480 - (360 + 40) * s);
    const int y1 = static_cast<int>(480 - (360 - 10) * s);
    int ink = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = 40; x < 500; ++x) {
            const Rgb p = picture.At(x, y);
            const Rgb sky = picture.At(2, y);
            ink += (std::abs(p.r - sky.r) + std::abs(p.g - sky.g) + std::abs(p.b - sky.b) > 90) ? 1
                                                                                                : 0;
        }
    }
    EXPECT_GT(ink, 800) << "no title text where the title is";
    fs::remove(file);
}

}  // namespace
}  // namespace engine
