// The launcher's web page panel: one of the maker's pages (the app's help,
// the privacy policy, another page of the app's folder on the launcher
// server) in an embedded web view under a title bar, the whole panel sliding
// up from the bottom edge when it opens and down again when it closes.
// MLOpenSettings sends the player to this app's settings; CustomTabs opens an
// address in a browser tab over the game.
#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/engine/label.h"
#include "platform/engine/object.h"
#include "platform/services/web_view_object.h"

class MLWebViewMng : public engine::Component {
  public:
    // The view while the panel is open, else null.
    static engine::WebView* webView;
    static std::string type;   // "help", "privacy" or "other"
    static std::string title;  // the "other" page's title
    static std::string page;   // the "other" page's file name without extension

    // --- set in the scene (the panel's builder)
    engine::Handle<engine::Object> Content;            // the sliding body
    engine::Handle<engine::Object> TopObj;             // the title bar
    engine::Handle<engine::Label> TitleText;
    engine::Handle<engine::LayoutRect> WebviewObjRect; // the area the view covers
    std::string Url;

    // Builds the panel (content, title bar, close button, web area) under
    // the launcher's `webViewObj`, inactive, and returns its manager.
    static MLWebViewMng* Build(engine::Object* webViewObj);
    // Opens the panel on page `type` (for "other" also `title` and `page`):
    // the launcher's overlay comes up and the panel slides in.
    static void Open(const std::string& type, const std::string& otherTitle = "",
                     const std::string& otherPage = "");

    // Lays the panel out (after each common-information request).
    void Init();
    void OnCloseButton();
    void ContentMove(float next);
    void OpenControlComp();
    void CloseControlComp();
};

class MLOpenSettings {
  public:
    // This app's settings: on the desktop, the game's own settings panel.
    static void Open();
};

class CustomTabs {
  public:
    static void LaunchURL(const std::string& url);
};
