/*
 * Runs a real scene with fixed steps of 1/60 s and feeds it injected keys, text and pointer
 * events. OpenWith builds audio, platform services and scene in that order, and Close takes them
 * down in reverse. Frames come either from RunFrame, which heeds a quit and slows down while HTTP
 * requests are active, or from Step, which does neither. Pointer input is only queued here, so it
 * takes effect when a later frame runs.
 */
#include "platform/headless/headless_host.h"

#include <thread>

#include "platform/engine/text_input.h"
#include "platform/engine/touch.h"
#include "platform/headless/headless_audio.h"
#include "platform/services/platform_services.h"
#include "platform/system/application.h"
#include "platform/system/device.h"
#include "platform/system/http.h"
#include "platform/system/screen.h"
#include "platform/webkit/webkit_view_factory.h"

namespace engine {

HeadlessHost::HeadlessHost() : HeadlessHost(Options{}) {}

HeadlessHost::HeadlessHost(const Options& options) {
    OpenWith(options);
}

// scene_ and services_ stay null until Open, so RunFrame returns false and Http returns null.
HeadlessHost::HeadlessHost(Unopened) {}

HeadlessHost::~HeadlessHost() {
    Close();
}

void HeadlessHost::OpenWith(const Options& options) {
    // A new run: a quit the game asked of an earlier one is over.
    quit_ = false;
    Application::ResetQuit();
    Screen::SetSize(options.screenWidth, options.screenHeight);
    Device::SetScreenSize(options.screenWidth, options.screenHeight);
    if (options.audio) {
        audio_ = std::make_unique<HeadlessAudio>(options.sampleRate);
    }
    PlatformServicesOptions services;
    services.http = options.http;
    services.launchExternalApps = false;
    // The same engine as the desktop's, offscreen, where a display is there
    // (Xvfb); a factory a test installed before is kept.
    if (WebViewFactory::Active() == nullptr) {
        services.webViews = WebKitViewFactory::Offscreen();
    }
    services_ = std::make_unique<PlatformServices>(std::move(services));
    // Starts with fresh key state, so a key still down at the end of an earlier run is not held in
    // this one.
    keys_ = KeyInput();
    scene_ = std::make_unique<Scene>();
    scene_->SetRenderer(&renderer_);
}

void HeadlessHost::Close() {
    // Comes first, while the scene and its services still exist. It also sets quit_, which stays
    // true until OpenWith clears it.
    Quit();
    scene_.reset();
    for (auto& service : extraServices_) {
        // Unregistered before the clear below destroys it, so the frame loop keeps no pointer to a
        // dead service.
        UnregisterFrameService(service.get());
    }
    extraServices_.clear();
    services_.reset();
    audio_.reset();
}

bool HeadlessHost::Open(const HostOptions& hostOptions) {
    Close();
    Options options;
    // Both sides must be positive: 800 x 0 counts as no size, and the device's override or else
    // the 540 x 960 default is used.
    if (hostOptions.width > 0 && hostOptions.height > 0) {
        options.screenWidth = hostOptions.width;
        options.screenHeight = hostOptions.height;
    } else if (Device::ScreenOverridden()) {
        options.screenWidth = Device::ScreenWidth();
        options.screenHeight = Device::ScreenHeight();
    }
    options.audio = hostOptions.audio;
    options.http = hostOptions.http;
    OpenWith(options);
    return true;
}

HttpClient* HeadlessHost::Http() {
    return services_ ? services_->Http() : nullptr;
}

bool HeadlessHost::RunFrame() {
    if (quit_ || !scene_) {
        return false;
    }
    // The wait is measured from the previous paced frame's wake-up, so the work done since then
    // counts: after 5 ms of work it sleeps about 11.7 ms more. If the deadline has already passed,
    // as after a long unpaced stretch, it does not sleep.
    if (HttpClient* http = HttpClient::Instance(); http != nullptr && http->ActiveCount() > 0) {
        const auto frame = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(kFrameSeconds));
        std::this_thread::sleep_until(lastPacedFrame_ + frame);
        lastPacedFrame_ = std::chrono::steady_clock::now();
    }
    keys_.BeforeFrame();
    scene_->Step(kFrameSeconds);
    // The game asked to quit (the back key on a phone): this frame was the last.
    if (Application::QuitRequested()) {
        Quit();
    }
    // Still true for the frame in which the game quit; the next call returns false.
    return true;
}

bool HeadlessHost::RequestCapture(const std::filesystem::path& file) {
    return renderer_.RequestCapture(file);
}

// Needs an open scene, as scene_ is not checked here.
void HeadlessHost::Step(int frames) {
    for (int i = 0; i < frames; ++i) {
        keys_.BeforeFrame();
        scene_->Step(kFrameSeconds);
    }
}

std::uint64_t HeadlessHost::FrameCount() const {
    return Time::FrameCount();
}

void HeadlessHost::SetScreenSize(int width, int height) {
    Screen::SetSize(width, height);
    Device::SetScreenSize(width, height);
}

void HeadlessHost::InjectPointer(bool press, Vec2 world) {
    press ? PressAtWorld(world) : ReleaseAtWorld(world);
}

void HeadlessHost::InjectKey(Key key, bool down, bool shift) {
    // A pointer held down by the keys themselves does not count as busy, only one pressed by other
    // means.
    const bool pointerBusy = scene_->Pointer().Held() && !keys_.Held();
    // The last argument is the screen's centre: (270, 480) at 540 x 960.
    keys_.Key(key, down, shift, pointerBusy, scene_->Pointer(),
              {Screen::Width() * 0.5f, Screen::Height() * 0.5f});
}

void HeadlessHost::InjectText(std::string_view utf8) {
    TextInput::Type(utf8);
}

void HeadlessHost::PressKey(Key key, bool shift) {
    InjectKey(key, true, shift);
    Step(1);
    InjectKey(key, false, shift);
    Step(1);
}

void HeadlessHost::PressAt(Vec2 screen) {
    keys_.PointerUsed();
    // The last argument tells the kind of point: false for screen pixels, true for world units.
    scene_->Pointer().Queue(PointerInput::Action::Press, screen, false);
}
void HeadlessHost::MoveTo(Vec2 screen) {
    scene_->Pointer().Queue(PointerInput::Action::Move, screen, false);
}
void HeadlessHost::ReleaseAt(Vec2 screen) {
    scene_->Pointer().Queue(PointerInput::Action::Release, screen, false);
}
void HeadlessHost::PressAtWorld(Vec2 world) {
    keys_.PointerUsed();
    scene_->Pointer().Queue(PointerInput::Action::Press, world, true);
}
void HeadlessHost::MoveToWorld(Vec2 world) {
    scene_->Pointer().Queue(PointerInput::Action::Move, world, true);
}
void HeadlessHost::ReleaseAtWorld(Vec2 world) {
    scene_->Pointer().Queue(PointerInput::Action::Release, world, true);
}

void HeadlessHost::TapAt(Vec2 screen) {
    PressAt(screen);
    // A frame runs between the two events, so the scene sees the press before the release is even
    // queued.
    Step();
    ReleaseAt(screen);
    Step();
}

void HeadlessHost::TapAtWorld(Vec2 world) {
    PressAtWorld(world);
    Step();
    ReleaseAtWorld(world);
    Step();
}

FrameService& HeadlessHost::AddService(std::unique_ptr<FrameService> service) {
    // Taken before the move empties the pointer. The service itself stays put when the vector
    // grows, so the reference holds until Close.
    FrameService& ref = *service;
    extraServices_.push_back(std::move(service));
    RegisterFrameService(&ref);
    return ref;
}

void HeadlessHost::Quit() {
    if (scene_) {
        scene_->Quit();
    }
    quit_ = true;
}

bool HeadlessHost::QuitRequested() const {
    return quit_;
}

}  // namespace engine
