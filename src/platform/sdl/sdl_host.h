// The desktop host: a portrait window drawn with SDL_Renderer, the pointer
// driven by mouse and touch, the keys a phone lacks mapped to what it has, and
// the SDL sound device. It runs the scene in real time until the window is
// closed, a frame limit is reached or Quit() is asked for.
//
// It creates the same platform services as the headless host
// (platform/services/platform_services.h), with the window system's clipboard
// and a browser and mail composer that start xdg-open, and web views on
// WebKitGTK: each page sits in a popup window of its own kept over the client
// area at the frame the game gives it (platform/webkit/webkit_web_view.h),
// following the window as it moves and resizes and hiding while it is
// minimised; the window system sends the pointer inside a page to the page.
//
// Keys (platform/engine/key_input.h): Tab, Shift+Tab and the arrows move the
// keyboard focus between buttons; Space and Enter press the focused button,
// or with no focus shown press and release at the centre of the screen (a tap
// anywhere for a full-screen touch area); Escape is the back key; F11 toggles
// fullscreen. Typed text goes to the game's text field while one is open. Resizing the window
// changes the screen size, and the camera and the UI layers follow it as they would on a phone of
// that aspect.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/draw/sdl_drawer.h"
#include "platform/engine/key_input.h"
#include "platform/engine/renderer.h"
#include "platform/engine/text_input.h"
#include "platform/sdl/sdl_audio_device.h"
#include "platform/services/host.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace engine {

class PlatformServices;
class Scene;
class SdlWindowAnchor;

class SdlHost final : public Renderer, public Host {
  public:
    struct Options {
        int width = 540;  // window size in screen points (portrait by default)
        int height = 960;
        bool fullscreen = false;
        bool vsync = true;
        bool audio = true;
        bool http = true;  // the HTTP client, pumped every frame (unless one exists)
        std::string title = "Tarnhill";
        SdlAudioDevice::Options audioOptions;
    };

    SdlHost();
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // Opens the window, its renderer, the sound device and the platform
    // services, and sets the screen size. Logs one line and returns false when
    // there is no display.
    bool Open(const Options& options);
    void Close();

    // Host: opens as above with a scene of the host's own. The window takes the
    // size asked for (else the device's --screen size, else 540 x 960), scaled
    // down to fit the display with its aspect kept.
    std::string_view Kind() const override { return "desktop"; }
    bool Open(const HostOptions& options) override;
    bool RunFrame() override;
    void Quit() override;
    bool QuitRequested() const override { return quitRequested_; }
    Scene& GetScene() override;
    void InjectPointer(bool press, Vec2 world) override;
    // As if the key had been pressed on the window's keyboard; typed text as
    // if the window system had sent it.
    void InjectKey(Key key, bool down, bool shift) override;
    void InjectText(std::string_view utf8) override;
    KeyInput& Keys() { return keys_; }

    // Attaches to `scene` as its renderer and runs frames on it (tests that
    // build a scene of their own). maxFrames 0 runs until the window closes.
    // Returns the number of frames run.
    int Run(Scene& scene, int maxFrames);
    using Host::Run;

    // One SDL event into the scene's input (public for tests, which feed
    // synthetic events).
    void HandleEvent(const SDL_Event& event, Scene& scene);

    void Render(const DrawList& list) override;
    bool RequestCapture(const std::filesystem::path& file) override;

    void ToggleFullscreen();
    bool IsFullscreen() const;
    SDL_Window* Window() const { return window_; }
    SDL_Renderer* SdlRenderer() const { return renderer_; }
    SdlDrawer* Drawer() const { return drawer_.get(); }
    SdlAudioDevice& Audio() { return audio_; }

  private:
    void UpdateScreenSize();
    // Events, one frame of the scene, pacing. False when the host has quit.
    bool FrameOn(Scene& scene);
    Vec2 WindowToScreen(float x, float y) const;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlDrawer> drawer_;
    SdlAudioDevice audio_;
    std::unique_ptr<PlatformServices> services_;
    std::shared_ptr<SdlWindowAnchor> anchor_;  // where the web views sit
    std::unique_ptr<Scene> scene_;             // the host's own scene (Host::Open)
    bool firstFrame_ = true;
    std::chrono::steady_clock::time_point lastFrame_;
    std::chrono::steady_clock::time_point nextFrame_;
    bool sdlStarted_ = false;
    bool imageStarted_ = false;
    bool quitRequested_ = false;
    bool vsync_ = true;
    std::filesystem::path captureFile_;
    // Starts or stops the window system's text input as the game's text
    // fields ask, and places the input method's window at the field.
    void SyncTextInput();
    TextInputArea textArea_;  // the rectangle last given to the window system

    KeyInput keys_;            // focus, Enter and Space, Escape, a text field's keys
    long long fingerId_ = -1;  // the finger that drives the pointer, or -1
    bool mouseHeld_ = false;
};

}  // namespace engine
