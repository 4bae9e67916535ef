// The launcher's web page panel: one of the maker's pages (the app's help,
// the privacy policy, another page of the app's folder on the launcher
// server) in an embedded web view under a title bar, the whole panel sliding
// up from the bottom edge when it opens and down again when it closes.
// MLOpenSettings sends the player to this app's settings; CustomTabs opens an
// address in a browser tab over the game.
//
// The panel lives on the launcher's WebViewObj, under the launcher's overlay
// layer, and is laid out in that layer's reference pixels. It reads the
// launcher's folder, overlay and background from the Marlo component on
// UiMng's MarloObject (or on an ancestor of the panel); without a Marlo it
// uses the nearest overlay layer above it and its own Path.
//
// The native view is drawn over the game's surface, so it does not slide by
// itself: every step of a slide binds its frame to the web area again, and
// while the panel is open its frame is kept on the web area as the window
// changes size.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/canvas.h"
#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/hook_list.h"
#include "platform/engine/label.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/services/web_view_object.h"

class MLWebViewMng : public engine::Component {
  public:
    // The view while the panel is open, else null.
    static engine::WebView* webView;
    static std::string type;   // "help", "privacy" or "other"
    static std::string title;  // the "other" page's title
    static std::string page;   // the "other" page's file name without extension

    // Layout, in the overlay's reference pixels.
    static constexpr float kBarHeight = 96.0f;
    // How far the bar moves down on tall screens, clear of the notch.
    static constexpr float kTallBarOffset = 40.0f;
    // Left free under the web view (plus the bottom safe-area margin).
    static constexpr float kFreeStrip = 102.0f;
    static constexpr double kSlideSeconds = 0.2;
    // Drawing orders on the overlay: the launcher's alerts use 500-549.
    static constexpr int kBodyOrder = 550;
    static constexpr int kWebAreaOrder = 551;
    static constexpr int kBarOrder = 560;
    static constexpr int kTitleOrder = 562;
    static constexpr int kCloseOrder = 564;
    // The close button's object name (scripts press it by name).
    static constexpr const char* kCloseButton = "WebCloseBtn";
    // Links to this scheme on a page are messages to the game (pageMessage).
    static constexpr const char* kMessageScheme = "tarnhill";

    // Where the panel is: closed (inactive), sliding in, open, sliding out.
    enum class State { Closed, Opening, Open, Closing };

    // A page in the panel followed a link to kMessageScheme: the whole
    // address, never loaded.
    static engine::HookList<const std::string& /*message*/> pageMessage;

    // --- set in the scene (the panel's builder)
    engine::Handle<engine::Object> Content;  // the sliding body
    engine::Handle<engine::Object> TopObj;   // the title bar
    engine::Handle<engine::Label> TitleText;
    engine::Handle<engine::LayoutRect> WebviewObjRect;  // the area the view covers
    engine::Handle<engine::Object> CloseBtn;
    std::string Url;
    // This app's folder on the launcher server when no Marlo is found.
    std::string Path;

    MLWebViewMng() = default;
    // The panel owns its view: it is never cloned.
    MLWebViewMng(const MLWebViewMng&) = delete;
    ~MLWebViewMng() override;

    // Builds the panel (content, title bar, close button, web area) under
    // the launcher's `webViewObj`, inactive, and returns its manager.
    static MLWebViewMng* Build(engine::Object* webViewObj);
    // The panel built last, while it exists.
    static MLWebViewMng* Panel();
    // Opens the panel on page `type` (for "other" also `title` and `page`):
    // the launcher's overlay comes up and the panel slides in. False (with a
    // log line) when there is no panel or it is not closed.
    static bool Open(const std::string& type, const std::string& otherTitle = "",
                     const std::string& otherPage = "");

    // The page table: the title and address of `pageType` for the system
    // language; false for a type it does not know.
    static bool PageFor(const std::string& pageType, bool japanese, const std::string& otherTitle,
                        const std::string& otherPage, const std::string& folder,
                        std::string& titleOut, std::string& urlOut);

    // The slides' completion steps.
    void Awake() override;
    // Each activation runs the opening sequence.
    void OnEnable() override;
    void Update() override;
    // Deactivated from outside mid-way: the view goes and nothing stays busy.
    void OnDisable() override;
    void OnDestroy() override;

    // Lays the panel out (after each common-information request).
    void Init();
    void OnCloseButton();
    void ContentMove(float next);
    void OpenControlComp();
    void CloseControlComp();

    State Showing() const { return state_; }
    // The overlay's height in its reference pixels, and the distance the
    // panel slides (the overlay's centre height).
    float OverlayHeight() const;
    float SlideDistance() const { return OverlayHeight() * 0.5f; }

  private:
    engine::Routine Show();
    void BindFrame();
    void DestroyView();
    void OverlayUp(bool up);
    engine::Canvas* Overlay() const;
    engine::Object* Background() const;
    std::string Folder() const;
    void SubscribeHooks();

    std::unique_ptr<engine::WebView> view_;
    State state_ = State::Closed;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    engine::HookList<>::Id initHook_ = 0;
    engine::HookList<bool&>::Id backKeyHook_ = 0;
};

class MLOpenSettings {
  public:
    // This app's settings: on the desktop, the game's own settings panel on
    // the title, opened as soon as the title's main menu is at rest.
    static void Open();
    // The title's panel number of the settings panel (StartMng::ModalNo).
    static constexpr int kSettingsPanel = 3;
};

class CustomTabs {
  public:
    // Opens `url` in the system browser. Throws std::runtime_error when the
    // browser refuses the address (anything but http and https, or a launch
    // that failed).
    static void LaunchURL(const std::string& url);
};
