// The keyboard focus in the real window under Xvfb: key events put on SDL's
// own event queue (as the window system's would be) move the focus ring
// between buttons, Return presses the focused one through the pointer, and
// the ring is drawn around it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/assets.h"
#include "platform/engine/camera.h"
#include "platform/engine/object.h"
#include "platform/engine/physics.h"
#include "platform/engine/scene.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch.h"
#include "platform/engine/touch_area.h"
#include "platform/sdl/sdl_host.h"
#include "sdl/picture.h"
#include "sdl/window_suite.h"
#include "sdl/xvfb_display.h"

// As in the window tests beside this one: SDL 2.26 leaves libdbus's connection
// buffers allocated at exit, in a library built without frame pointers, so
// LeakSanitizer can neither free nor match them. The focus code's own leaks
// are checked by the headless focus tests, which run the same code.
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}

namespace {

using engine::Object;

struct Clicks : engine::Component {
    int downs = 0;
    int clicks = 0;
    void OnPointerDown() override { ++downs; }
    void OnPointerUp() override {
        engine::TouchArea* under = engine::Physics::OverlapPoint(engine::Pointer::WorldPosition());
        clicks += under && under->Owner() == Owner() ? 1 : 0;
    }
};

class FocusWindow : public tarnhill_test::SoftwareWindowSuite {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tarnhill_test::SuiteDisplay::Running()) << "Xvfb could not be started";
        engine::Assets::Instance().Clear();
        engine::Assets::Instance().SetRoot(tarnhill_test::BakedAssets());
        engine::SdlHost::Options options;
        options.vsync = false;
        options.audio = false;
        options.http = false;
        ASSERT_TRUE(host_.Open(options));
        scene_ = std::make_unique<engine::Scene>();
        engine::Camera::Main()->background = {0.1f, 0.1f, 0.15f, 1.0f};
    }
    void TearDown() override {
        scene_.reset();
        host_.Close();
    }

    Clicks* Button(const char* name, float x) {
        Object* o = Object::Create(name);
        o->SetLocalPosition({x, 0.0f, 0.0f});
        o->SetLocalScale({1.2f / 0.16f, 0.6f / 0.16f});
        auto* sprite = o->AddComponent<engine::Sprite>();
        sprite->image = {"art/ui/white"};
        sprite->color = {0.3f, 0.6f, 0.9f, 1.0f};
        o->AddComponent<engine::BoxArea>()->size = {0.16f, 0.16f};
        return o->AddComponent<Clicks>();
    }

    static void Push(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    static void Key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        Push(SDL_KEYDOWN, sym, mod);
        Push(SDL_KEYUP, sym, mod);
    }

    engine::SdlHost host_;
    std::unique_ptr<engine::Scene> scene_;
};

TEST_F(FocusWindow, TabMovesTheRingAndReturnPressesTheFocusedButton) {
    Clicks* left = Button("Left", -2.0f);
    Clicks* middle = Button("Middle", 0.0f);
    Clicks* right = Button("Right", 2.0f);
    host_.Run(*scene_, 1);
    ASSERT_FALSE(host_.Keys().Focus().Shown());

    // Tab, Tab, Shift+Tab, Right: the focus ends on the middle button.
    Key(SDLK_TAB);
    Key(SDLK_TAB);
    Key(SDLK_TAB, KMOD_LSHIFT);
    Key(SDLK_RIGHT);
    host_.Run(*scene_, 2);
    ASSERT_TRUE(host_.Keys().Focus().Shown());
    EXPECT_EQ(host_.Keys().Focus().Focused()->Owner()->Name(), "Middle");
    EXPECT_EQ(left->downs + middle->downs + right->downs, 0);

    // The ring shows around it: its bright bars above and below the button's
    // edges (0.3 from its centre), none around the others.
    const std::filesystem::path shot = tarnhill_test::BinaryDir() / "boards" / "focus_window.png";
    std::filesystem::create_directories(shot.parent_path());
    ASSERT_TRUE(host_.RequestCapture(shot));
    host_.Run(*scene_, 1);
    tarnhill_test::Picture picture(shot);
    ASSERT_TRUE(picture.Loaded());
    engine::Camera* camera = engine::Camera::Main();
    const tarnhill_test::Rgb gold{255, 183, 3};
    auto goldAround = [&](float x) {
        // The bright line runs 0.1 outside the button's top edge.
        const engine::Vec2 p = camera->WorldToScreen({x, 0.3f + 0.1f});
        return tarnhill_test::Near(picture.At(static_cast<int>(p.x), static_cast<int>(p.y)), gold,
                                   30);
    };
    EXPECT_TRUE(goldAround(0.0f));
    EXPECT_FALSE(goldAround(-2.0f));
    EXPECT_FALSE(goldAround(2.0f));

    // Return down presses, up releases: the middle button's own click.
    Push(SDL_KEYDOWN, SDLK_RETURN);
    host_.Run(*scene_, 1);
    EXPECT_EQ(middle->downs, 1);
    EXPECT_EQ(middle->clicks, 0);
    Push(SDL_KEYUP, SDLK_RETURN);
    host_.Run(*scene_, 1);
    EXPECT_EQ(middle->clicks, 1);
    EXPECT_EQ(left->downs + right->downs, 0);

    // The mouse takes over: the ring goes, and Space taps the centre of the
    // screen again (here the middle button, under it).
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    const engine::Vec2 at = camera->WorldToScreen({2.0f, 0.0f});
    click.button.x = static_cast<int>(at.x);
    click.button.y = static_cast<int>(at.y);
    SDL_PushEvent(&click);
    click.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&click);
    host_.Run(*scene_, 1);
    EXPECT_EQ(right->clicks, 1);
    EXPECT_FALSE(host_.Keys().Focus().Shown());
}

}  // namespace
