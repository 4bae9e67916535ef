// The machine the game runs on, as the game's run loop sees it. Two hosts
// implement it: the desktop window (platform/sdl) and the headless host
// (platform/headless). Each owns the scene, its frame clock, input, drawing,
// the audio device and the platform services (platform_services.h).
//
//   std::unique_ptr<engine::Host> host = ...;   // the app picks one
//   if (!host->Open(options)) return 1;
//   host->Run(600);                             // or RunFrame() in a loop
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/engine/keys.h"
#include "platform/system/math.h"

namespace engine {

class Scene;

struct HostOptions {
    // Screen size in pixels; 0 takes the device's (a --screen override, else
    // the host's default of 540 x 960).
    int width = 0;
    int height = 0;
    bool fullscreen = false;  // desktop only: F11 toggles
    bool audio = true;
    bool http = true;
};

class Host {
  public:
    virtual ~Host() = default;

    // "desktop" or "headless".
    virtual std::string_view Kind() const = 0;

    // Opens the screen (a window, or a virtual screen), the audio output, the
    // scene and the platform services. Logs and returns false when it can't.
    virtual bool Open(const HostOptions& options) = 0;

    // Runs one frame. False when the host has quit (the window was closed,
    // Quit() or the game's Application::Quit()) and no frame was run.
    virtual bool RunFrame() = 0;

    // Runs up to `maxFrames` frames (0: until the host quits), stopping early
    // after a frame for which `until` holds. Returns the frames run.
    long long Run(long long maxFrames, const std::function<bool()>& until = {});

    // The next frame drawn is written to `file` as a PNG.
    virtual bool RequestCapture(const std::filesystem::path& file) = 0;

    // Ends the run: OnApplicationQuit for every component; later RunFrame()
    // calls run nothing.
    virtual void Quit() = 0;
    virtual bool QuitRequested() const = 0;

    virtual Scene& GetScene() = 0;

    // A pointer press or release at a world point, delivered in the next
    // frame's input phase (the autopilot taps through this).
    virtual void InjectPointer(bool press, Vec2 world) = 0;

    // A key of the desktop's keyboard going down or coming up, handled as the
    // window handles its own (platform/engine/key_input.h): the focus keys,
    // Enter and Space, Escape, and the editing keys of a text field.
    virtual void InjectKey(Key key, bool down, bool shift) = 0;
    // Text typed into a text field that takes input (text_input.h), as the
    // keyboard layout or input method hands it over.
    virtual void InjectText(std::string_view utf8) = 0;
};

}  // namespace engine
