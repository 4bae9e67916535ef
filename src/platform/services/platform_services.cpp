#include "platform/services/platform_services.h"

#include "platform/services/ad_networks.h"
#include "platform/services/ads/house_ad_networks.h"
#include "platform/services/analytics.h"
#include "platform/services/clipboard.h"
#include "platform/services/external_apps.h"
#include "platform/services/game_services.h"
#include "platform/services/network_game_services.h"
#include "platform/services/share_sheet.h"
#include "platform/system/config.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/http.h"

namespace engine {

PlatformServices::PlatformServices(PlatformServicesOptions options) {
    if (options.http && HttpClient::Instance() == nullptr) {
        http_ = std::make_unique<HttpClient>();
    }
    // A service set already (by a test, or by whoever brings the real one) is
    // kept; the ones made here go again with the host.
    const std::filesystem::path data = Files::DataDir();
    if (!GameServices::HasActive()) {
        // The boards live on the maker's server unless the configuration keeps
        // them on this machine ("BoardsURL": "off") or there is no server at all;
        // either way the same file in the data folder holds the local copy.
        std::string boards = Config::GetString("BoardsURL");
        if (boards.empty())
            boards = Config::GetString("LauncherURL");
        if (boards.empty() || boards == "off" || HttpClient::Instance() == nullptr) {
            GameServices::SetActive(
                std::make_unique<LocalGameServices>(data / "leaderboards.json"));
        } else {
            GameServices::SetActive(std::make_unique<NetworkGameServices>(boards, data));
        }
        uninstall_.push_back([] { GameServices::SetActive(nullptr); });
    }
    if (!Analytics::HasActive()) {
        Analytics::SetActive(std::make_unique<LocalAnalytics>(
            data / "analytics.jsonl", Config::GetString("AnalyticsCollectorURL")));
        uninstall_.push_back([] { Analytics::SetActive(nullptr); });
    }
    if (!ShareSheet::HasActive()) {
        ShareSheet::SetActive(std::make_unique<DesktopShareSheet>(data / "outbox"));
        uninstall_.push_back([] { ShareSheet::SetActive(nullptr); });
    }
    if (!SystemBrowser::HasActive()) {
        SystemBrowser::SetActive(std::make_unique<DesktopSystemBrowser>(
            data / "opened.jsonl", options.launchExternalApps));
        uninstall_.push_back([] { SystemBrowser::SetActive(nullptr); });
    }
    if (!MailComposer::HasActive()) {
        MailComposer::SetActive(std::make_unique<DesktopMailComposer>(data / "opened.jsonl",
                                                                      options.launchExternalApps));
        uninstall_.push_back([] { MailComposer::SetActive(nullptr); });
    }
    if (options.webViews != nullptr && WebViewFactory::Active() == nullptr) {
        WebViewFactory* mine = options.webViews.get();
        WebViewFactory::SetActive(std::move(options.webViews));
        // Only our own goes: a factory someone set meanwhile is theirs.
        uninstall_.push_back([mine] {
            if (WebViewFactory::Active() == mine) {
                WebViewFactory::SetActive(nullptr);
            }
        });
    }
    if (AdNetworks::Active() == nullptr) {
        // House ads from the maker's server stand in for the three ad networks.
        const std::string os = Device::Platform() == DevicePlatform::IPhone ? "iOS" : "Android";
        auto networks = std::make_unique<ads::HouseAdNetworks>(
            Config::GetString("LauncherURL"), Config::GetString("AdsApp", "tarnhill"), os);
        AdNetworks* mine = networks.get();
        AdNetworks::SetActive(std::move(networks));
        uninstall_.push_back([mine] {
            if (AdNetworks::Active() == mine) {
                AdNetworks::SetActive(nullptr);
            }
        });
    }
    // The clipboard is the host's own, always.
    Clipboard::SetActive(options.clipboard ? std::move(options.clipboard)
                                           : std::make_unique<MemoryClipboard>());
    uninstall_.push_back([] { Clipboard::SetActive(nullptr); });
}

PlatformServices::~PlatformServices() {
    for (auto it = uninstall_.rbegin(); it != uninstall_.rend(); ++it) {
        (*it)();
    }
    http_.reset();
}

}  // namespace engine
