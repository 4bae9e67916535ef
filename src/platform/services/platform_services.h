// Every platform service the game reaches, created in one place for both
// hosts, so that no service can exist on one host and be missing on the other:
// the HTTP client, game services, analytics, the share sheet, the clipboard,
// the system browser, the mail composer, the web view factory and the ad
// networks (house ads from the maker's server). A host makes one of these when it
// opens and drops it when it closes; while it lives, each service is the
// active one that game code reaches through its class (HttpClient::Instance(),
// GameServices::Active(), ...). A service already set when the host opens (a
// test's recording one) is left in place.
//
// What differs between hosts is only what a host can offer: the desktop host
// brings its window system's clipboard and lets the browser and the mail
// composer start real programs; the headless host keeps the clipboard in
// memory and records what would have been opened. The web engine is the
// host's too: views over the desktop window, offscreen views on the headless
// host when a display is there, none without one.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/services/clipboard.h"
#include "platform/services/web_view.h"

namespace engine {

class HttpClient;

struct PlatformServicesOptions {
    // The HTTP client, pumped once per frame. Off only for tests that must not
    // start libcurl; an HTTP client that already exists is kept.
    bool http = true;
    // The browser and the mail composer start xdg-open (the desktop host).
    bool launchExternalApps = false;
    // The host's clipboard; a memory clipboard when null.
    std::unique_ptr<Clipboard> clipboard;
    // The host's web engine, installed unless a factory is active already (a
    // test's); null when the host has none.
    std::unique_ptr<WebViewFactory> webViews;
};

class PlatformServices {
  public:
    explicit PlatformServices(PlatformServicesOptions options);
    ~PlatformServices();
    PlatformServices(const PlatformServices&) = delete;
    PlatformServices& operator=(const PlatformServices&) = delete;

    // The HTTP client this host created, or null (none asked for, or one
    // existed already and is still the active one).
    HttpClient* Http() const { return http_.get(); }

  private:
    std::unique_ptr<HttpClient> http_;
    std::vector<std::function<void()>> uninstall_;
};

}  // namespace engine
