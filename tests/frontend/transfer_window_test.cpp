// The transfer screen's ID field in the desktop window under Xvfb: typed text
// and keys put on SDL's own event queue (as the window system and its input
// method deliver them), Ctrl+V from the window system's clipboard, and SDL's
// text input switched on only while the field takes typing. The captures are
// kept in $TARNHILL_SHOT_DIR when it is set.
#include <SDL.h>
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "../sdl/picture.h"
#include "../sdl/xvfb_display.h"
#include "frontend/CommonObjects.h"
#include "frontend/TitleScreen.h"
#include "frontend/TransferMng.h"
#include "frontend/TransferScreen.h"
#include "platform/engine/assets.h"
#include "platform/engine/camera.h"
#include "platform/engine/object.h"
#include "platform/engine/text_input.h"
#include "platform/sdl/sdl_host.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/settings.h"

namespace {

namespace fs = std::filesystem;

void PushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void PushKey(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
}

// A left click at the centre of the named object, in window pixels.
void PushClick(const std::string& name) {
    engine::Object* object = engine::Object::FindInScene(name);
    ASSERT_NE(object, nullptr) << name;
    const engine::Vec3 p = object->Position();
    const engine::Vec2 at = engine::Camera::Main()->WorldToScreen({p.x, p.y});
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = static_cast<int>(at.x);
        e.button.y = static_cast<int>(at.y);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
}

TEST(TransferWindow, TheIdFieldTakesTheWindowsTypingAndClipboard) {
#if defined(__SANITIZE_ADDRESS__)
    // Xvfb's GL driver leaves its set-up where the leak check cannot name it;
    // the screen's own allocations are checked by the headless tests.
    __lsan_disable();
#endif
    tarnhill_test::SuiteDisplay::Start();
    ASSERT_TRUE(tarnhill_test::SuiteDisplay::Running()) << "Xvfb could not be started";
    const fs::path dir =
        fs::temp_directory_path() / ("tarnhill_transfer_window_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const char* keep = std::getenv("TARNHILL_SHOT_DIR");
    const fs::path shots = keep != nullptr && *keep != '\0' ? fs::path(keep) : dir / "shots";
    fs::create_directories(shots);
    engine::Files::SetDataDir(dir);
    engine::Device::ResetOverrides();
    engine::Assets::Instance().Clear();
    engine::Assets::Instance().SetRoot(tarnhill_test::BakedAssets());
    ASSERT_TRUE(engine::Settings::Open(dir / "settings.db"));
    engine::Settings::SetString("setLanguage", "English");
    {
        engine::SdlHost host;
        ASSERT_TRUE(host.Open(engine::HostOptions{}));
        frontend::BuildCommonObjects();
        frontend::TitleScreen title;
        title.Build();
        frontend::TransferScreen transfer;
        transfer.Build();
        host.RunFrame();
        title.Show();
        const auto runUntil = [&](const std::function<bool()>& done) {
            for (int i = 0; i < 300 && !done(); ++i) {
                host.RunFrame();
            }
            return done();
        };
        TransferMng::Open();
        ASSERT_NE(TransferMng::Current(), nullptr);
        EXPECT_FALSE(SDL_IsTextInputActive());

        PushClick("TransferSaveBtn");
        ASSERT_TRUE(runUntil([] { return TransferMng::mng->FieldShown(); }));
        host.RunFrame();
        EXPECT_TRUE(SDL_IsTextInputActive());
        // The input method's window is placed at the field: the rectangle
        // given to the window system holds the field's centre.
        {
            engine::Object* field = engine::Object::FindInScene("TransferInputField");
            ASSERT_NE(field, nullptr);
            const engine::Vec2 centre =
                engine::Camera::Main()->WorldToScreen({field->Position().x, field->Position().y});
            const engine::TextInputArea area = engine::TextInput::Area();
            EXPECT_GT(area.width, 200);
            EXPECT_GT(area.height, 20);
            EXPECT_LT(area.x, centre.x);
            EXPECT_GT(area.x + area.width, centre.x);
            EXPECT_LT(area.y, centre.y);
            EXPECT_GT(area.y + area.height, centre.y);
        }

        // Letters and digits stay; signs and what an input method composes
        // in kana do not; its full-width letters count as half-width.
        PushText("Ab");
        PushText("-");
        PushText("ｃＤ");
        PushText("あ");
        PushText("12");
        ASSERT_TRUE(runUntil([] { return TransferMng::mng->TypedId() == "AbcD12"; }))
            << TransferMng::mng->TypedId();
        PushKey(SDLK_BACKSPACE);
        ASSERT_TRUE(runUntil([] { return TransferMng::mng->TypedId() == "AbcD1"; }))
            << TransferMng::mng->TypedId();
        ASSERT_EQ(SDL_SetClipboardText("x!9"), 0) << SDL_GetError();
        PushKey(SDLK_v, KMOD_LCTRL);
        ASSERT_TRUE(runUntil([] { return TransferMng::mng->TypedId() == "AbcD1x9"; }))
            << TransferMng::mng->TypedId();

        const fs::path file = shots / "transfer_typing.png";
        fs::remove(file);
        ASSERT_TRUE(host.RequestCapture(file));
        host.RunFrame();
        host.RunFrame();
        tarnhill_test::Picture picture(file);
        ASSERT_TRUE(picture.Loaded()) << file;
        // The field's white plate under the typed ID, on the panel's dark board.
        engine::Object* field = engine::Object::FindInScene("TransferInputField");
        ASSERT_NE(field, nullptr);
        const engine::Vec2 at = engine::Camera::Main()->WorldToScreen(
            {field->Position().x + 2.0f, field->Position().y});
        EXPECT_TRUE(tarnhill_test::Near(picture.At(static_cast<int>(at.x), static_cast<int>(at.y)),
                                        {255, 255, 255}, 20));

        // Escape closes the panel, and the window stops taking typed text.
        PushKey(SDLK_ESCAPE);
        ASSERT_TRUE(runUntil([] { return TransferMng::Current() == nullptr; }));
        host.RunFrame();
        EXPECT_FALSE(SDL_IsTextInputActive());
    }
    engine::Settings::Close();
    engine::Device::ResetOverrides();
    fs::remove_all(dir);
    tarnhill_test::SuiteDisplay::Stop();
}

}  // namespace
