// The headless host: the real scene and frame loop in virtual time. Every
// frame is exactly 1/60 s; touches are injected at screen or world points.
// RunFrame (the game's own loop) runs as fast as it can, except while an HTTP
// request is in flight: then a frame takes 1/60 s of the wall clock too, so
// that game time waiting on a server passes as it does on a device and a
// script's time-outs mean what they say.
// It creates the same platform services as the desktop host
// (platform/services/platform_services.h), with a memory clipboard and a
// browser and mail composer that record instead of launching. Web views are
// WebKitGTK's in offscreen windows when a display is there (pages load and
// scripts run), and there is no web engine without one.
//
//   engine::HeadlessHost host;               // 540 x 960, audio and HTTP
//   auto* obj = engine::Object::Create("Button");
//   obj->AddComponent<engine::BoxArea>();
//   host.TapAtWorld({0, 0});                 // press, a frame, release, a frame
//   host.Step(60);                           // one second of game time
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "platform/engine/key_input.h"
#include "platform/engine/scene.h"
#include "platform/headless/headless_renderer.h"
#include "platform/services/host.h"
#include "platform/system/frame_service.h"
#include "platform/system/math.h"

namespace engine {

class HeadlessAudio;
class HttpClient;
class PlatformServices;

class HeadlessHost final : public Host {
  public:
    static constexpr double kFrameSeconds = 1.0 / 60.0;

    struct Options {
        int screenWidth = 540;
        int screenHeight = 960;
        bool audio = true;  // the headless audio output, mixing one frame per frame
        int sampleRate = 44100;
        bool http = true;  // the HTTP client, pumped every frame (unless one exists)
    };

    // Opens at once with the options given.
    HeadlessHost();
    explicit HeadlessHost(const Options& options);
    // Opens only when Open() is called (the run loop's way).
    struct Unopened {};
    explicit HeadlessHost(Unopened);
    // Quits (OnApplicationQuit) if not done yet, then tears the scene down
    // before the services go.
    ~HeadlessHost() override;
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    // Host: reopens with a fresh scene and services (the size from the
    // options, else the device's, else 540 x 960).
    std::string_view Kind() const override { return "headless"; }
    bool Open(const HostOptions& options) override;
    bool RunFrame() override;
    bool RequestCapture(const std::filesystem::path& file) override;
    void Quit() override;
    bool QuitRequested() const override;
    Scene& GetScene() override { return *scene_; }
    void InjectPointer(bool press, Vec2 world) override;
    // Keys as the desktop window takes them (platform/engine/key_input.h);
    // handled at once, their pointer presses delivered in the next frame.
    void InjectKey(Key key, bool down, bool shift) override;
    void InjectText(std::string_view utf8) override;
    // Key down, one frame, key up, one frame.
    void PressKey(Key key, bool shift = false);
    KeyInput& Keys() { return keys_; }

    HeadlessRenderer& Renderer() { return renderer_; }
    HeadlessAudio* Audio() { return audio_.get(); }
    HttpClient* Http();

    // Runs `frames` frames of exactly 1/60 s.
    void Step(int frames = 1);
    std::uint64_t FrameCount() const;

    void SetScreenSize(int width, int height);

    // Queued for the next frame's input phase. Screen points are pixels with
    // the origin at the top-left corner.
    void PressAt(Vec2 screen);
    void MoveTo(Vec2 screen);
    void ReleaseAt(Vec2 screen);
    void PressAtWorld(Vec2 world);
    void MoveToWorld(Vec2 world);
    void ReleaseAtWorld(Vec2 world);
    // Press, one frame, release, one frame.
    void TapAt(Vec2 screen);
    void TapAtWorld(Vec2 world);

    // A further service owned by the host, registered until the host goes.
    FrameService& AddService(std::unique_ptr<FrameService> service);

  private:
    void OpenWith(const Options& options);
    void Close();

    std::unique_ptr<HeadlessAudio> audio_;
    std::unique_ptr<PlatformServices> services_;
    std::vector<std::unique_ptr<FrameService>> extraServices_;
    HeadlessRenderer renderer_;
    std::unique_ptr<Scene> scene_;
    KeyInput keys_;
    bool quit_ = false;
    // When the previous paced frame ended (see RunFrame).
    std::chrono::steady_clock::time_point lastPacedFrame_{};
};

}  // namespace engine
