// A WebView on WebKitGTK. The page (a WebKitWebView) sits in a GtkOverlay with
// a spinner over it; the overlay lives in one of two native windows:
//
//  - over the game window (an anchor given): an undecorated popup window kept
//    at the anchor's client-area origin plus the frame, on top of the game
//    window, clipped to the client area, hidden while the game window is
//    minimised. Pointer input inside it goes to the page by the window
//    system's own rules; everything outside reaches the game window.
//  - offscreen (no anchor): a GtkOffscreenWindow the size of the frame, for
//    the headless host; pages load and scripts run as they would on screen.
//
// Every engine signal is turned into a delivery that runs after the GLib pump
// of the frame (gtk_runtime.h), so callbacks reach the game on the main
// thread between frames and may destroy the view.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/services/web_view.h"
#include "platform/webkit/gtk_runtime.h"
#include "platform/webkit/window_anchor.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GCancellable GCancellable;
typedef struct _WebKitWebContext WebKitWebContext;

namespace engine {

class WebKitView final : public WebView, private GtkRuntime::Follower {
  public:
    // GTK must be started. `context` is referenced for the view's life;
    // `anchor` null makes an offscreen view.
    WebKitView(WebKitWebContext* context, std::shared_ptr<WindowAnchor> anchor);
    ~WebKitView() override;
    WebKitView(const WebKitView&) = delete;
    WebKitView& operator=(const WebKitView&) = delete;

    void SetCallbacks(WebViewCallbacks callbacks) override;
    void SetMessageSchemes(std::vector<std::string> schemes) override;
    void SetUserAgentMarker(const std::string& marker) override;
    void SetFrame(const ScreenRect& frame) override;
    ScreenRect Frame() const override { return frame_; }
    void SetSpinner(bool on) override;
    void SetBackKeyIgnored(bool ignored) override;
    void Load(const std::string& url) override;
    void SetVisible(bool visible) override;
    bool Visible() const override { return visible_; }
    void RunScript(const std::string& script,
                   std::function<void(bool ok, const std::string& resultOrError)> done) override;
    void GoBack() override;
    void Reload() override;
    void ClearCache() override;
    bool Loading() const override;
    std::string Url() const override;
    std::string UserAgent() const override;

    // Where the native window is now, read back from the window system (root
    // coordinates, window points), and where the page's top-left corner is.
    struct NativeGeometry {
        bool mapped = false;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        int pageX = 0;
        int pageY = 0;
    };
    NativeGeometry Native() const;
    bool SpinnerShown() const;
    bool Offscreen() const { return anchor_ == nullptr; }
    // The engine's own widget (tests send it input).
    GtkWidget* PageWidget() const { return web_; }
    // Whether `url` is one of the message schemes' addresses.
    bool IsMessage(const std::string& url) const;

  private:
    void Follow() override;
    // Puts the native window where the frame and the anchor say; `force`
    // applies it even when nothing seems to have changed.
    void Place(bool force);
    void UpdateSpinner();
    void Post(std::function<void()> fn);
    void TakeKeyboard(unsigned time);

    // The GTK signal handlers (webkit_web_view.cpp).
    struct Signals;
    friend struct Signals;

    std::shared_ptr<WindowAnchor> anchor_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    GtkWidget* toplevel_ = nullptr;
    GtkWidget* layout_ = nullptr;  // over the game window only
    GtkWidget* overlay_ = nullptr;
    GtkWidget* web_ = nullptr;
    GtkWidget* spinner_ = nullptr;
    GCancellable* cancellable_ = nullptr;

    WebViewCallbacks callbacks_;
    std::vector<std::string> schemes_;
    std::string defaultUserAgent_;
    ScreenRect frame_;
    bool visible_ = false;
    bool spinnerOn_ = false;
    bool backIgnored_ = false;
    bool loading_ = false;

    // What was last given to the window system, so that a frame with nothing
    // changed costs nothing.
    struct Applied {
        bool shown = false;
        int x = 0, y = 0, width = 0, height = 0;
        int pageX = 0, pageY = 0, pageWidth = 0, pageHeight = 0;
        unsigned stacking = 0;
        bool operator==(const Applied&) const = default;
    };
    Applied applied_;
    bool everPlaced_ = false;
};

}  // namespace engine
