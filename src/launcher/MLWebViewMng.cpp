#include "launcher/MLWebViewMng.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "frontend/LoadMng.h"
#include "frontend/SoundMng.h"
#include "frontend/StartMng.h"
#include "frontend/UiMng.h"
#include "launcher/Marlo.h"
#include "platform/engine/camera.h"
#include "platform/engine/physics.h"
#include "platform/engine/scene_build.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch.h"
#include "platform/engine/touch_area.h"
#include "platform/engine/tween.h"
#include "platform/services/external_apps.h"
#include "platform/system/config.h"
#include "platform/system/device.h"
#include "platform/system/log.h"
#include "platform/system/screen.h"
#include "services/CmnMng.h"

engine::WebView* MLWebViewMng::webView = nullptr;
std::string MLWebViewMng::type;
std::string MLWebViewMng::title;
std::string MLWebViewMng::page;
engine::HookList<const std::string&> MLWebViewMng::pageMessage;

namespace {

using engine::Object;

// In front of the launcher's alerts and its full-screen touch area, which lie
// on the overlay itself: touch goes to the nearest area.
constexpr float kContentDepth = -0.05f;
constexpr float kButtonDepth = -0.01f;
constexpr float kCloseButtonX = 262.0f;  // from the bar's centre, reference pixels
constexpr float kCloseButtonSize = 76.0f;
constexpr int kTitleFontSize = 36;

engine::Handle<MLWebViewMng>& LastBuilt() {
    static engine::Handle<MLWebViewMng> panel;
    return panel;
}

void PlayIfSoundOn(const SoundMng::Source& effect) {
    if (CmnMng::SoundFlag) {
        SoundMng::PlayEffect(effect);
    }
}

// The launcher: the Marlo on UiMng's MarloObject, where the game keeps it, or
// one on an ancestor of `from`.
Marlo* FindMarlo(const Object* from) {
    if (UiMng* ui = UiMng::mng.Get()) {
        if (Object* marloObject = ui->MarloObject.Get()) {
            if (auto* marlo = marloObject->GetComponent<Marlo>()) {
                return marlo;
            }
        }
    }
    for (const Object* o = from; o != nullptr; o = o->Parent()) {
        if (auto* marlo = o->GetComponent<Marlo>()) {
            return marlo;
        }
    }
    return nullptr;
}

// A plain sheet of the white picture, `size` reference pixels, tinted.
Object* Sheet(const std::string& name, Object* parent, engine::Vec3 position, engine::Vec2 size,
              engine::Color color, int order) {
    Object* sheet = engine::CreateSpriteObject(name, parent, position, "ui/white", order, color);
    // The white picture is 16 pixels across.
    sheet->SetLocalScale({size.x / 16.0f, size.y / 16.0f});
    return sheet;
}

// The panel's close button: the pressed look and the press sound on the
// press, the close on a release over the button itself, nothing while a
// panel animation runs. The keyboard focus presses it through the pointer.
class WebPanelButton : public engine::Component {
  public:
    engine::Handle<MLWebViewMng> panel;
    engine::Handle<Object> pressedLook;

    void OnPointerDown() override {
        if (held_ || CmnMng::processFlag) {
            return;
        }
        held_ = true;
        Pressed(true);
        PlayIfSoundOn(SoundMng::mouseDown);
    }
    void OnPointerExit() override {
        if (held_) {
            Pressed(false);
        }
    }
    void OnPointerEnter() override {
        if (held_) {
            Pressed(true);
        }
    }
    void OnPointerUp() override {
        const bool wasHeld = held_;
        held_ = false;
        Pressed(false);
        engine::TouchArea* under = engine::Physics::OverlapPoint(engine::Pointer::WorldPosition());
        if (!wasHeld || CmnMng::processFlag || under == nullptr || under->Owner() != Owner()) {
            return;
        }
        PlayIfSoundOn(SoundMng::mouseUp);
        if (MLWebViewMng* mng = panel.Get()) {
            mng->OnCloseButton();
        }
    }
    void OnDisable() override {
        held_ = false;
        Pressed(false);
    }

  private:
    void Pressed(bool shown) {
        if (Object* look = pressedLook.Get()) {
            look->SetActive(shown);
        }
    }
    bool held_ = false;
};

// A settings panel asked for while the title cannot open it now: waits for
// the title's main menu to be at rest, then opens it as the title's settings
// button does.
class SettingsPanelRequest : public engine::Component {
  public:
    static engine::Handle<SettingsPanelRequest>& Pending() {
        static engine::Handle<SettingsPanelRequest> pending;
        return pending;
    }

    // True once it is settled (opened, already open, or given up).
    static bool TryNow() {
        StartMng* start = StartMng::mng.Get();
        if (start == nullptr || !start->IsActiveAndEnabled() || CmnMng::processFlag) {
            return false;
        }
        if (LoadMng* cover = LoadMng::mng.Get(); cover != nullptr && cover->Covering()) {
            return false;
        }
        switch (start->Showing()) {
            case StartMng::Screen::Moving:
                return false;
            case StartMng::Screen::MainMenu:
                CmnMng::processFlag = true;
                StartMng::ModalNo = MLOpenSettings::kSettingsPanel;
                start->RewardBtnControl(false);
                start->ModalOpenCtr();
                engine::Log("MLOpenSettings: the settings panel opens");
                return true;
            case StartMng::Screen::Panel:
                if (StartMng::ModalNo == MLOpenSettings::kSettingsPanel) {
                    return true;
                }
                [[fallthrough]];
            case StartMng::Screen::StageSelect:
                // The player is busy with another screen of the title; a
                // panel popping up over it later would surprise more.
                engine::LogWarning(
                    "MLOpenSettings: the title shows another screen; the settings panel stays "
                    "closed");
                return true;
        }
        return true;
    }

    void Update() override {
        if (TryNow()) {
            engine::Destroy(Owner());
        }
    }
};

}  // namespace

// --- building -------------------------------------------------------------------

MLWebViewMng* MLWebViewMng::Build(Object* webViewObj) {
    if (webViewObj == nullptr) {
        engine::LogError("Error: the web page panel has no WebViewObj to live on");
        return nullptr;
    }
    // Inactive first: activation is what opens the panel.
    webViewObj->SetActive(false);
    auto* mng = webViewObj->AddComponent<MLWebViewMng>();
    mng->Url = engine::Config::GetString("MakerSiteURL");

    Object* content = Object::Create("Content", webViewObj);
    content->SetLocalPosition({0.0f, 0.0f, kContentDepth});
    // The body takes every touch on the panel, so nothing under it is
    // pressed; its size follows the overlay in Init.
    Object* body = Sheet("Body", content, {0.0f, 0.0f, 0.0f}, {16.0f, 16.0f},
                         engine::Color(0.96f, 0.97f, 1.0f, 1.0f), kBodyOrder);
    body->AddComponent<engine::BoxArea>()->size = {16.0f, 16.0f};
    // The area the view covers, with a white sheet seen while the page
    // loads under the spinner.
    Object* area = Object::Create("WebviewObjRect", content);
    auto* rect = area->AddComponent<engine::LayoutRect>();
    Sheet("Paper", area, {0.0f, 0.0f, 0.0f}, {16.0f, 16.0f}, engine::Color::White(), kWebAreaOrder);

    Object* bar = engine::CreateSpriteObject("TopObj", content, {0.0f, 0.0f, 0.0f},
                                             "webpanel/title_bar", kBarOrder);
    bar->AddComponent<engine::LayoutRect>()->size = {static_cast<float>(UiMng::targetWidth),
                                                     kBarHeight};
    engine::Label* text = engine::CreateLabel("TitleText", bar, {0.0f, 0.0f, 0.0f}, kTitleFontSize,
                                              {440.0f, kBarHeight}, kTitleOrder);
    text->color = engine::Color::White();

    Object* close = engine::CreateSpriteObject(
        kCloseButton, bar, {kCloseButtonX, 0.0f, kButtonDepth}, "webpanel/btn_close", kCloseOrder);
    close->AddComponent<engine::CircleArea>()->radius = kCloseButtonSize * 0.5f;
    Object* pressed = engine::CreateSpriteObject("Pressed", close, {0.0f, 0.0f, 0.0f},
                                                 "webpanel/btn_close_press", kCloseOrder + 1);
    pressed->SetActive(false);
    auto* button = close->AddComponent<WebPanelButton>();
    button->panel = mng;
    button->pressedLook = pressed;

    mng->Content = content;
    mng->TopObj = bar;
    mng->TitleText = text;
    mng->WebviewObjRect = rect;
    mng->CloseBtn = close;
    mng->SubscribeHooks();
    mng->Init();
    LastBuilt() = mng;
    return mng;
}

MLWebViewMng* MLWebViewMng::Panel() {
    return LastBuilt().Get();
}

void MLWebViewMng::SubscribeHooks() {
    // Handles, not `this`: a panel that never opened has no OnDestroy, and
    // the hooks outlive the scene.
    engine::Handle<MLWebViewMng> self(this);
    initHook_ = UiMng::webViewInit.Add([self] {
        if (MLWebViewMng* mng = self.Get()) {
            mng->Init();
        }
    });
    backKeyHook_ = CmnMng::backKey.Add([self](bool& taken) {
        MLWebViewMng* mng = self.Get();
        // While the panel is up the key neither closes it nor goes back in
        // the page, and the screens under it do not get it either.
        if (mng != nullptr && mng->state_ != State::Closed) {
            taken = true;
        }
    });
}

MLWebViewMng::~MLWebViewMng() {
    UiMng::webViewInit.Remove(initHook_);
    CmnMng::backKey.Remove(backKeyHook_);
    if (webView == view_.get()) {
        webView = nullptr;
    }
}

void MLWebViewMng::Awake() {
    RegisterOperation("OpenControlComp", [this] { OpenControlComp(); });
    RegisterOperation("CloseControlComp", [this] { CloseControlComp(); });
}

void MLWebViewMng::OnDisable() {
    if (state_ == State::Closed) {
        return;
    }
    // Only CloseControlComp closes the panel in order; anything else that
    // takes it away (a teardown, another screen) must not leave a native
    // view over the game or the buttons locked.
    engine::Tween::Stop(Owner());
    DestroyView();
    if (state_ != State::Open) {
        CmnMng::processFlag = false;
    }
    state_ = State::Closed;
}

void MLWebViewMng::OnDestroy() {
    DestroyView();
}

// --- the launcher's parts --------------------------------------------------------

engine::Canvas* MLWebViewMng::Overlay() const {
    if (Marlo* marlo = FindMarlo(Owner())) {
        if (engine::Canvas* canvas = marlo->canvas.Get()) {
            return canvas;
        }
    }
    for (const Object* o = Owner(); o != nullptr; o = o->Parent()) {
        if (auto* canvas = o->GetComponent<engine::Canvas>()) {
            return canvas;
        }
    }
    return nullptr;
}

Object* MLWebViewMng::Background() const {
    Marlo* marlo = FindMarlo(Owner());
    return marlo != nullptr ? marlo->BackgroundObj.Get() : nullptr;
}

std::string MLWebViewMng::Folder() const {
    if (Marlo* marlo = FindMarlo(Owner()); marlo != nullptr && !marlo->Path.empty()) {
        return marlo->Path;
    }
    return Path;
}

float MLWebViewMng::OverlayHeight() const {
    const engine::Canvas* canvas = Overlay();
    const float referenceWidth = canvas != nullptr && canvas->referenceResolution.x > 0.0f
                                     ? canvas->referenceResolution.x
                                     : static_cast<float>(UiMng::targetWidth);
    const int w = engine::Screen::Width();
    const int h = engine::Screen::Height();
    if (w <= 0 || h <= 0) {
        return 960.0f;
    }
    return static_cast<float>(h) * referenceWidth / static_cast<float>(w);
}

// --- layout --------------------------------------------------------------------

void MLWebViewMng::Init() {
    Object* content = Content.Get();
    Object* bar = TopObj.Get();
    engine::LayoutRect* area = WebviewObjRect.Get();
    if (content == nullptr || bar == nullptr || area == nullptr) {
        engine::LogWarning("Failed: the web page panel is not built");
        return;
    }
    screenWidth_ = engine::Screen::Width();
    screenHeight_ = engine::Screen::Height();
    const engine::Canvas* canvas = Overlay();
    const float width = canvas != nullptr && canvas->referenceResolution.x > 0.0f
                            ? canvas->referenceResolution.x
                            : static_cast<float>(UiMng::targetWidth);
    const float height = OverlayHeight();
    const float top = height * 0.5f;

    // The bar hangs from Content's top edge; on tall screens it sits lower,
    // clear of the notch.
    const float barY = UiMng::safeArea ? -kTallBarOffset : 0.0f;
    float barHeight = kBarHeight;
    if (auto* barRect = bar->GetComponent<engine::LayoutRect>()) {
        barRect->size = {width, kBarHeight};
        barHeight = barRect->size.y;
    }
    const engine::Vec3 barAt = bar->LocalPosition();
    bar->SetLocalPosition({0.0f, top + barY - barHeight * 0.5f, barAt.z});

    // The web area starts right under the bar and leaves a strip free at the
    // bottom: the fixed strip and the bottom safe-area margin.
    const float areaTop = top + barY - barHeight;
    const float areaBottom = -top + kFreeStrip + static_cast<float>(UiMng::addBot);
    const float areaHeight = std::max(0.0f, areaTop - areaBottom);
    area->size = {width, areaHeight};
    Object* areaObject = area->Owner();
    const engine::Vec3 areaAt = areaObject->LocalPosition();
    areaObject->SetLocalPosition({0.0f, areaTop - areaHeight * 0.5f, areaAt.z});
    if (Object* paper = areaObject->Find("Paper")) {
        paper->SetLocalScale({width / 16.0f, areaHeight / 16.0f});
    }
    if (Object* body = content->Find("Body")) {
        body->SetLocalScale({width / 16.0f, height / 16.0f});
    }

    // Closed, the panel rests one screen below its open place; a panel that
    // is up keeps its place (the slide goes on from where it is).
    const engine::Vec3 at = content->LocalPosition();
    if (state_ == State::Closed) {
        content->SetLocalPosition({0.0f, -height, at.z});
    } else if (state_ == State::Open) {
        content->SetLocalPosition({0.0f, 0.0f, at.z});
        BindFrame();
    }
}

// --- the page table --------------------------------------------------------------

bool MLWebViewMng::PageFor(const std::string& pageType, bool japanese,
                           const std::string& otherTitle, const std::string& otherPage,
                           const std::string& folder, std::string& titleOut, std::string& urlOut) {
    const std::string launcher = engine::Config::GetString("LauncherURL");
    const std::string lang = japanese ? "Ja" : "En";
    if (pageType == "help") {
        titleOut = japanese ? "ヘルプ" : "HELP";
        urlOut = launcher + "appli/" + folder + "/help.php?Lang=" + lang;
        return true;
    }
    if (pageType == "privacy") {
        titleOut = japanese ? "プライバシーポリシー" : "PRIVACY POLICY";
        urlOut = engine::Config::GetString("MakerSiteURL") + "appli/privacy/" +
                 (japanese ? "jp" : "en") + "/";
        return true;
    }
    if (pageType == "other") {
        titleOut = otherTitle;
        urlOut = launcher + "appli/" + folder + "/" + otherPage + ".php?Lang=" + lang;
        return true;
    }
    return false;
}

// --- opening ---------------------------------------------------------------------

bool MLWebViewMng::Open(const std::string& pageType, const std::string& otherTitle,
                        const std::string& otherPage) {
    MLWebViewMng* mng = Panel();
    if (mng == nullptr) {
        engine::LogWarning("Failed: no web page panel to open " + pageType);
        return false;
    }
    if (mng->state_ != State::Closed || mng->Owner()->ActiveSelf()) {
        engine::LogWarning("Failed: the web page panel is already open; " + pageType +
                           " waits for it to close");
        return false;
    }
    type = pageType;
    if (pageType == "other") {
        title = otherTitle;
        page = otherPage;
    }
    // Busy until the panel is in: the close button and the screens' buttons
    // wait for the slide.
    CmnMng::processFlag = true;
    mng->OverlayUp(true);
    mng->Owner()->SetActive(true);
    return true;
}

void MLWebViewMng::OnEnable() {
    if (state_ != State::Closed) {
        return;
    }
    state_ = State::Opening;
    if (Object* background = Background()) {
        std::vector<engine::Sprite*> sprites;
        background->GetComponents(sprites);
        for (engine::Sprite* sprite : sprites) {
            sprite->color = engine::Color(1.0f, 1.0f, 1.0f, 0.0f);
        }
    }
    std::string chosenTitle;
    std::string chosenUrl;
    const bool japanese = engine::Device::SystemLanguage() == "Japanese";
    if (PageFor(type, japanese, title, page, Folder(), chosenTitle, chosenUrl)) {
        if (engine::Label* label = TitleText.Get()) {
            label->text = chosenTitle;
        }
        Url = chosenUrl;
    }
    // A window resized while the panel was closed: lay it out for the screen
    // it opens on.
    if (engine::Screen::Width() != screenWidth_ || engine::Screen::Height() != screenHeight_) {
        state_ = State::Closed;
        Init();
        state_ = State::Opening;
    }
    StartRoutine(Show());
}

engine::Routine MLWebViewMng::Show() {
    DestroyView();
    engine::WebViewFactory* factory = engine::WebViewFactory::Active();
    if (factory == nullptr) {
        engine::LogError("Error: no web view on this host; the panel opens without " + Url);
    } else {
        view_ = factory->Create();
    }
    if (view_ != nullptr) {
        webView = view_.get();
        engine::Handle<MLWebViewMng> self(this);
        engine::WebViewCallbacks callbacks;
        callbacks.pageStarted = [](const std::string& url) {
            engine::Log("MLWebViewMng: loading " + url);
        };
        callbacks.pageFinished = [self](const std::string& url) {
            engine::Log("MLWebViewMng: loaded " + url);
            if (MLWebViewMng* mng = self.Get(); mng != nullptr && mng->view_ != nullptr) {
                mng->view_->SetSpinner(false);
            }
        };
        callbacks.pageFailed = [self](const std::string& url, const std::string& error) {
            engine::LogWarning("Failed: page " + url + ": " + error);
            if (MLWebViewMng* mng = self.Get(); mng != nullptr && mng->view_ != nullptr) {
                mng->view_->SetSpinner(false);
            }
        };
        callbacks.message = [](const std::string& message) {
            engine::Log("MLWebViewMng: message " + message);
            pageMessage.Call(message);
        };
        view_->SetCallbacks(std::move(callbacks));
        view_->SetMessageSchemes({kMessageScheme});
        BindFrame();
        view_->SetSpinner(true);
        view_->SetBackKeyIgnored(true);
        view_->Load(Url);
    }
    co_await engine::EndOfFrame();

    const float distance = SlideDistance();
    engine::Handle<MLWebViewMng> self(this);
    engine::Tween::Value(Owner(), -distance, 0.0f, kSlideSeconds,
                         [self](float next) {
                             if (MLWebViewMng* mng = self.Get()) {
                                 mng->ContentMove(next);
                             }
                         })
        .Ease(engine::EaseType::Linear)
        .OnComplete(Owner(), "OpenControlComp");
}

void MLWebViewMng::ContentMove(float next) {
    if (Object* content = Content.Get()) {
        const engine::Vec3 at = content->LocalPosition();
        content->SetLocalPosition({0.0f, next, at.z});
    }
    BindFrame();
}

void MLWebViewMng::BindFrame() {
    engine::LayoutRect* area = WebviewObjRect.Get();
    if (view_ == nullptr || area == nullptr) {
        return;
    }
    view_->SetFrame(area->ScreenFrame());
}

void MLWebViewMng::OpenControlComp() {
    if (state_ != State::Opening) {
        return;
    }
    state_ = State::Open;
    CmnMng::processFlag = false;
    // At once: no fade and no edge animation of the native view.
    if (view_ != nullptr) {
        view_->SetVisible(true);
    }
}

void MLWebViewMng::Update() {
    if (state_ != State::Open) {
        return;
    }
    // The window changed size: the layer's reference pixels now cover
    // another part of the screen, so the layout and the view's frame follow.
    if (engine::Screen::Width() != screenWidth_ || engine::Screen::Height() != screenHeight_) {
        Init();
    }
    if (view_ != nullptr) {
        if (engine::LayoutRect* area = WebviewObjRect.Get()) {
            const engine::ScreenRect frame = area->ScreenFrame();
            if (!(frame == view_->Frame())) {
                view_->SetFrame(frame);
            }
        }
    }
}

// --- closing ---------------------------------------------------------------------

void MLWebViewMng::OnCloseButton() {
    if (CmnMng::processFlag || state_ != State::Open) {
        return;
    }
    CmnMng::processFlag = true;
    state_ = State::Closing;
    const float from = Content ? Content->LocalPosition().y : 0.0f;
    engine::Handle<MLWebViewMng> self(this);
    engine::Tween::Value(Owner(), from, -SlideDistance(), kSlideSeconds,
                         [self](float next) {
                             if (MLWebViewMng* mng = self.Get()) {
                                 mng->ContentMove(next);
                             }
                         })
        .Ease(engine::EaseType::Linear)
        .OnComplete(Owner(), "CloseControlComp");
}

void MLWebViewMng::CloseControlComp() {
    if (state_ != State::Closing) {
        return;
    }
    DestroyView();
    CmnMng::processFlag = false;
    state_ = State::Closed;
    OverlayUp(false);
    Owner()->SetActive(false);
}

void MLWebViewMng::OverlayUp(bool up) {
    // The launcher takes its whole overlay object down when the game is free,
    // so the panel inside it needs the launcher to bring it back up.
    if (Marlo* marlo = FindMarlo(Owner())) {
        marlo->SetOverlay(up);
        return;
    }
    if (engine::Canvas* overlay = Overlay()) {
        overlay->SetEnabled(up);
    }
}

void MLWebViewMng::DestroyView() {
    if (webView == view_.get()) {
        webView = nullptr;
    }
    view_.reset();
}

// --- the helpers -----------------------------------------------------------------

void MLOpenSettings::Open() {
    // A phone's own settings app is out of the game's hands on Android.
    if (engine::Device::Platform() == engine::DevicePlatform::Android) {
        return;
    }
    if (SettingsPanelRequest::TryNow()) {
        return;
    }
    if (SettingsPanelRequest::Pending()) {
        return;
    }
    engine::Log("MLOpenSettings: the settings panel opens once the title's main menu is at rest");
    Object* holder = Object::Create("SettingsPanelRequest");
    SettingsPanelRequest::Pending() = holder->AddComponent<SettingsPanelRequest>();
}

void CustomTabs::LaunchURL(const std::string& url) {
    // The browser logs why it refused; the caller learns that it did.
    if (!engine::SystemBrowser::Active().Open(url)) {
        throw std::runtime_error("the system browser refused " + url);
    }
}
