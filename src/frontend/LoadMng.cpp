#include "frontend/LoadMng.h"

#include <vector>

#include "data/DataMng.h"
#include "frontend/SoundMng.h"
#include "frontend/UiMng.h"
#include "platform/engine/drawable.h"
#include "platform/engine/renderer.h"
#include "platform/engine/scene.h"
#include "platform/engine/tween.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/log.h"
#include "services/CmnMng.h"

engine::Handle<LoadMng> LoadMng::mng;
engine::HookList<const std::string&> LoadMng::switchEnded;

namespace {

constexpr const char* kCoverUp = "CoverUp";
constexpr const char* kCoverGone = "CoverGone";

bool Contains(const engine::Object* object, const char* part) {
    return object != nullptr && object->Name().find(part) != std::string::npos;
}

}  // namespace

void LoadMng::Awake() {
    mng = this;
    RegisterOperation(kCoverUp, [this] { CoverDown(); });
    RegisterOperation(kCoverGone, [this] { ChangeEnd(page_); });
    revealHook_ = CmnMng::titleReveal.Add([this] { ChangeScene("LoadScene"); });

    // The start-up blink, until the first reveal.
    if (engine::Object* loading = Loading.Get()) {
        loading->SetActive(true);
        engine::Tween::FadeTo(loading, 0.0f, kBlinkSeconds, true)
            .Delay(kBlinkDelay)
            .Ease(engine::EaseType::InQuad)
            .Loop(engine::LoopType::PingPong);
    }
}

void LoadMng::Start() {
    StartRoutine(StartUpCtr());
}

void LoadMng::OnDestroy() {
    CmnMng::titleReveal.Remove(revealHook_);
    if (mng.Get() == this) {
        mng.Reset();
    }
}

engine::Routine LoadMng::StartUpCtr() {
    // The first start-up phase is over once the managers are up (they started
    // before this frame's hooks reached the cover) and the layout pass has
    // recorded the positions the screens go back to.
    for (;;) {
        UiMng* ui = uiMng ? uiMng.Get() : UiMng::mng.Get();
        if (ui == nullptr) {
            engine::LogError("Error: start-up: the cover has no layout manager to wait for");
            co_return;
        }
        if (ui->LayoutDone()) {
            break;
        }
        co_await engine::NextFrame();
    }
    if (!UiMng::startLauncher.Empty()) {
        // The launcher started from the layout manager and runs its own
        // chain, which calls DataMng::AdSetting when its checks pass.
        co_return;
    }
    DataMng::EndFirstStartUpPhase();
}

void LoadMng::FadeCover(float alpha, const char* then) {
    engine::Object* cover = Owner();
    // A new request takes over from a fade still running.
    engine::Tween::Stop(cover);
    engine::Tween::FadeTo(cover, alpha, kFadeSeconds, true).OnComplete(cover, then);
}

void LoadMng::ChangeScene(const std::string& page) {
    if (engine::Object* loading = Loading.Get(); loading != nullptr && loading->ActiveSelf()) {
        loading->SetActive(false);
        engine::Tween::Stop(loading);
        std::vector<engine::Drawable*> drawables;
        loading->GetComponentsInChildren(drawables, true);
        for (engine::Drawable* drawable : drawables) {
            drawable->color.a = 1.0f;
        }
    }
    SoundMng* sound = soundMng ? soundMng.Get() : SoundMng::mng.Get();
    if (CmnMng::MusicFlag && (page == "StartScene" || page == "LoadScene") && sound != nullptr) {
        sound->MainBgmPlay();
    }
    CmnMng::ShowBannerAd();
    page_ = page;
    FadeCover(0.0f, kCoverGone);
}

void LoadMng::ChangeEnd(const std::string& page) {
    Owner()->SetActive(false);
    SaveScreenshot();
    switchEnded.Call(page);
}

void LoadMng::toOtherScene(engine::Object* go, const std::string& function) {
    if (function != "setGameScene" && function != "setStartScene") {
        engine::LogError("Error: the scene switch has no routine '" + function + "'");
        return;
    }
    Owner()->SetActive(true);
    SoundMng* sound = soundMng ? soundMng.Get() : SoundMng::mng.Get();
    if (function == "setGameScene" && CmnMng::MusicFlag && sound != nullptr) {
        sound->MainBgmStop();
    }
    // The result board shows the rectangle advertisement; leaving the play
    // scene takes it away.
    if (go != nullptr && (go == GmScene.Get() || Contains(go, "GameScene"))) {
        CmnMng::HideRectangleAd();
    }
    CmnMng::ShowBannerAd();
    leaving_ = go;
    function_ = function;
    FadeCover(1.0f, kCoverUp);
}

void LoadMng::CoverDown() {
    if (function_ == "setGameScene") {
        StartRoutine(setGameScene(leaving_));
    } else {
        StartRoutine(setStartScene(leaving_));
    }
}

engine::Routine LoadMng::setGameScene(engine::Handle<engine::Object> go) {
    // Hidden, then shown: when `go` is the play root itself (a retry) the play
    // scene is switched off and on again and so starts afresh.
    if (engine::Object* left = go.Get()) {
        left->SetActive(false);
    }
    if (engine::Object* play = GmScene.Get()) {
        play->SetActive(true);
    } else {
        engine::LogError("Error: the scene switch has no play scene to show");
    }
    co_await engine::WaitSeconds(kHoldSeconds);
    ChangeScene("GameScene");
}

engine::Routine LoadMng::setStartScene(engine::Handle<engine::Object> go) {
    if (engine::Object* background = Background.Get()) {
        background->SetPosition(UiMng::BackgroundPosi);
    }
    // Back from the transfer screen's load the stored look may have changed.
    if (Contains(go.Get(), "StartScene")) {
        if (UiMng* ui = uiMng ? uiMng.Get() : UiMng::mng.Get()) {
            ui->CharaEdit();
        }
    }
    if (engine::Object* left = go.Get()) {
        left->SetActive(false);
    }
    if (engine::Object* title = StartScene.Get()) {
        title->SetActive(true);
    } else {
        engine::LogError("Error: the scene switch has no title scene to show");
    }
    co_await engine::WaitSeconds(kHoldSeconds);
    ChangeScene("StartScene");
}

bool LoadMng::Covering() const {
    return Owner()->ActiveInHierarchy();
}

bool LoadMng::Blinking() const {
    const engine::Object* loading = Loading.Get();
    return loading != nullptr && loading->ActiveInHierarchy() && engine::Tween::IsTweening(loading);
}

std::string LoadMng::ScreenshotPath() {
    if (engine::Device::Platform() == engine::DevicePlatform::Android) {
        return (engine::Files::PersistentDataPath() / kScreenshotName).string();
    }
    const auto dir = engine::Files::TemporaryCachePath();
    engine::Files::EnsureDirectory(dir);
    return (dir / kScreenshotName).string();
}

void LoadMng::SaveScreenshot() {
    const std::string path = ScreenshotPath();
    engine::Scene* scene = engine::Scene::Current();
    engine::Renderer* renderer = scene != nullptr ? scene->GetRenderer() : nullptr;
    if (renderer == nullptr || !renderer->RequestCapture(path)) {
        engine::LogWarning("Failed: screenshot " + path);
    }
}
