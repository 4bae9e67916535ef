// The desktop host: a portrait window drawn with SDL_Renderer, the pointer
// driven by mouse and touch, the keys a phone lacks mapped to what it has, and
// the SDL sound device. It runs the scene in real time until the window is
// closed, a frame limit is reached or Quit() is asked for.
//
// Keys: Space and Enter press and release at the centre of the screen (a tap
// anywhere for a full-screen touch area), Escape is the back key, F11 toggles
// fullscreen. Resizing the window changes the screen size, and the camera and
// the UI layers follow it as they would on a phone of that aspect.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/renderer.h"
#include "platform/sdl/sdl_audio_device.h"
#include "platform/draw/sdl_drawer.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace engine {

class Scene;

class SdlHost final : public Renderer {
  public:
    struct Options {
        int width = 540;  // window size in screen points (portrait by default)
        int height = 960;
        bool fullscreen = false;
        bool vsync = true;
        bool audio = true;
        std::string title = "Tarnhill";
        SdlAudioDevice::Options audioOptions;
    };

    SdlHost();
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // Opens the window, its renderer and the sound device, and sets the screen
    // size. Logs one line and returns false when there is no display.
    bool Open(const Options& options);
    void Close();

    // Attaches to the scene as its renderer and runs frames. maxFrames 0 runs
    // until the window closes. Returns the number of frames run.
    int Run(Scene& scene, int maxFrames);
    void Quit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }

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
    Vec2 WindowToScreen(float x, float y) const;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlDrawer> drawer_;
    SdlAudioDevice audio_;
    bool sdlStarted_ = false;
    bool imageStarted_ = false;
    bool quitRequested_ = false;
    bool vsync_ = true;
    std::filesystem::path captureFile_;
    bool keyHeld_ = false;     // Space or Enter is down
    long long fingerId_ = -1;  // the finger that drives the pointer, or -1
    bool mouseHeld_ = false;
};

}  // namespace engine
