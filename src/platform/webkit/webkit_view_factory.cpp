/*
 * Decides whether web views are possible and makes them on request. The static makers give null
 * without an X display; otherwise Create starts GTK and builds a view on one WebKit context, which
 * is made for the first view and shared by later ones. GTK must be started before that context
 * exists, and a null anchor_ selects offscreen views.
 */
#include "platform/webkit/webkit_view_factory.h"

#include <webkit2/webkit2.h>

#include <utility>

#include "platform/system/log.h"
#include "platform/webkit/gtk_runtime.h"
#include "platform/webkit/webkit_web_view.h"

namespace engine {

namespace {
// Once per process: every headless host of a test run would say it again.
void SayNoDisplay(const char* what) {
    // Both makers share this flag, so only the first refusal of the process is logged, with its
    // own text.
    static bool said = false;
    if (!said) {
        said = true;
        Log(std::string("Web view: no X display, so ") + what);
    }
}
}  // namespace

std::unique_ptr<WebKitViewFactory> WebKitViewFactory::ForWindow(
    std::shared_ptr<WindowAnchor> anchor, std::filesystem::path dataDir) {
    if (anchor == nullptr || !GtkRuntime::DisplayAvailable()) {
        SayNoDisplay("the game has no web pages in this window");
        return nullptr;
    }
    return std::unique_ptr<WebKitViewFactory>(
        new WebKitViewFactory(std::move(anchor), std::move(dataDir)));
}

std::unique_ptr<WebKitViewFactory> WebKitViewFactory::Offscreen() {
    if (!GtkRuntime::DisplayAvailable()) {
        SayNoDisplay("the headless host has no web engine");
        return nullptr;
    }
    return std::unique_ptr<WebKitViewFactory>(new WebKitViewFactory(nullptr, {}));
}

WebKitViewFactory::WebKitViewFactory(std::shared_ptr<WindowAnchor> anchor,
                                     std::filesystem::path dataDir)
    : anchor_(std::move(anchor)), dataDir_(std::move(dataDir)) {}

WebKitViewFactory::~WebKitViewFactory() {
    if (context_ != nullptr) {
        g_object_unref(context_);
    }
}

std::string WebKitViewFactory::Kind() const {
    return anchor_ != nullptr ? "webkit" : "webkit-offscreen";
}

WebKitWebContext* WebKitViewFactory::Context() {
    if (context_ != nullptr) {
        return context_;
    }
    WebKitWebsiteDataManager* data = nullptr;
    // No directory means an ephemeral manager, which keeps cookies and cache in memory; Offscreen
    // takes this way.
    if (dataDir_.empty()) {
        data = webkit_website_data_manager_new_ephemeral();
    } else {
        const std::string base = (dataDir_ / "webview").string();
        const std::string cache = (dataDir_ / "webview-cache").string();
        data = webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                               "base-cache-directory", cache.c_str(), nullptr);
    }
    // The context takes its own reference to the manager, so the local one is dropped right after.
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    return context_;
}

std::unique_ptr<WebView> WebKitViewFactory::Create() {
    std::string error;
    // Start has to succeed before Context is called below. A failure leaves the factory usable:
    // the next Create tries again.
    if (!GtkRuntime::Start(&error)) {
        LogError("Error: can't start the web engine: " + error);
        return nullptr;
    }
    return std::make_unique<WebKitView>(Context(), anchor_);
}

}  // namespace engine
