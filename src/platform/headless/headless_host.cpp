#include "platform/headless/headless_host.h"

#include "platform/headless/headless_audio.h"
#include "platform/system/http.h"
#include "platform/system/screen.h"
#include "platform/engine/touch.h"

namespace engine {

HeadlessHost::HeadlessHost() : HeadlessHost(Options{}) {}

HeadlessHost::HeadlessHost(const Options& options) {
    Screen::SetSize(options.screenWidth, options.screenHeight);
    if (options.audio) {
        audio_ = std::make_unique<HeadlessAudio>(options.sampleRate);
    }
    if (options.http && HttpClient::Instance() == nullptr) {
        http_ = std::make_unique<HttpClient>();
    }
    scene_ = std::make_unique<Scene>();
    scene_->SetRenderer(&renderer_);
}

HeadlessHost::~HeadlessHost() {
    Quit();
    scene_.reset();
    for (auto& service : services_) {
        UnregisterFrameService(service.get());
    }
    services_.clear();
    http_.reset();
    audio_.reset();
}

void HeadlessHost::Step(int frames) {
    for (int i = 0; i < frames; ++i) {
        scene_->Step(kFrameSeconds);
    }
}

std::uint64_t HeadlessHost::FrameCount() const {
    return Time::FrameCount();
}

void HeadlessHost::SetScreenSize(int width, int height) {
    Screen::SetSize(width, height);
}

void HeadlessHost::PressAt(Vec2 screen) {
    scene_->Pointer().Queue(PointerInput::Action::Press, screen, false);
}
void HeadlessHost::MoveTo(Vec2 screen) {
    scene_->Pointer().Queue(PointerInput::Action::Move, screen, false);
}
void HeadlessHost::ReleaseAt(Vec2 screen) {
    scene_->Pointer().Queue(PointerInput::Action::Release, screen, false);
}
void HeadlessHost::PressAtWorld(Vec2 world) {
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
    FrameService& ref = *service;
    services_.push_back(std::move(service));
    RegisterFrameService(&ref);
    return ref;
}

void HeadlessHost::Quit() {
    if (scene_) {
        scene_->Quit();
    }
}

}  // namespace engine
