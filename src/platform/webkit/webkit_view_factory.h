// The web engine's factories: WebKitGTK views over the desktop's game window,
// or in offscreen windows for the headless host. Making a factory is cheap and
// starts nothing; GTK is started by the first view, so a host that never shows
// a page never opens a second connection to the display.
//
//   auto factory = engine::WebKitViewFactory::ForWindow(anchor, dataDir);
//   if (factory) engine::WebViewFactory::SetActive(std::move(factory));
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/services/web_view.h"
#include "platform/webkit/window_anchor.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace engine {

class WebKitViewFactory final : public WebViewFactory {
  public:
    // Views over the game window `anchor` describes; cookies and the cache are
    // kept under `dataDir`. Null, with a log line, when there is no display.
    static std::unique_ptr<WebKitViewFactory> ForWindow(std::shared_ptr<WindowAnchor> anchor,
                                                        std::filesystem::path dataDir);
    // Views in offscreen windows, keeping nothing on disk. Null, with a log
    // line, when there is no display.
    static std::unique_ptr<WebKitViewFactory> Offscreen();

    ~WebKitViewFactory() override;
    WebKitViewFactory(const WebKitViewFactory&) = delete;
    WebKitViewFactory& operator=(const WebKitViewFactory&) = delete;

    // Null, with a log line, when GTK can't be started.
    std::unique_ptr<WebView> Create() override;
    std::string Kind() const override;

  private:
    WebKitViewFactory(std::shared_ptr<WindowAnchor> anchor, std::filesystem::path dataDir);
    WebKitWebContext* Context();

    std::shared_ptr<WindowAnchor> anchor_;  // null: offscreen
    std::filesystem::path dataDir_;         // empty: nothing kept
    WebKitWebContext* context_ = nullptr;
};

}  // namespace engine
