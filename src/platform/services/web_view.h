// An embedded web view: a real browser engine's page shown over an area of the
// game's screen, as a phone's native web view sits over the engine's surface.
// Screens reach it through WebViewObject (web_view_object.h), which creates
// the view inside a scene object and keeps its frame on a layout rectangle;
// this file is the platform side every host provides.
//
// Every callback runs on the main thread, between frames, never inside the
// engine's own threads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// An area of the game's screen in screen pixels, origin at the top-left corner
// of the game's drawing surface (the window's client area on the desktop).
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct WebViewCallbacks {
    // A main-frame navigation began (`url` is the address being loaded).
    std::function<void(const std::string& url)> pageStarted;
    // The main frame finished loading (also after an error page).
    std::function<void(const std::string& url)> pageFinished;
    // The main frame could not be loaded (refused, time-out, HTTP error text).
    std::function<void(const std::string& url, const std::string& error)> pageFailed;
    // The page navigated to an address of one of the message schemes: the
    // navigation is stopped before anything is loaded and the whole address
    // ("scheme:rest", as the page wrote it) is handed over instead.
    std::function<void(const std::string& message)> message;
};

class WebView {
  public:
    virtual ~WebView() = default;

    virtual void SetCallbacks(WebViewCallbacks callbacks) = 0;
    // Schemes (without ":") whose links are messages to the game, never loaded.
    virtual void SetMessageSchemes(std::vector<std::string> schemes) = 0;
    // Appended to the engine's own user agent, separated by one space, so a
    // page can tell it is inside the game.
    virtual void SetUserAgentMarker(const std::string& marker) = 0;
    // Where the view is drawn; an empty rectangle hides nothing by itself
    // (visibility is SetVisible's).
    virtual void SetFrame(const ScreenRect& frame) = 0;
    virtual ScreenRect Frame() const = 0;
    // A loading indicator over the view while a page loads.
    virtual void SetSpinner(bool on) = 0;
    // True: the system back key is not turned into the page's history back.
    virtual void SetBackKeyIgnored(bool ignored) = 0;
    virtual void Load(const std::string& url) = 0;
    // A view starts hidden; loading goes on while it is.
    virtual void SetVisible(bool visible) = 0;
    virtual bool Visible() const = 0;
    // Runs `script` in the page's main frame; `done` gets the result as text
    // (a string result as it is, anything else as JSON) or an error.
    virtual void RunScript(const std::string& script,
                           std::function<void(bool ok, const std::string& resultOrError)> done) = 0;
    virtual void GoBack() = 0;
    virtual void Reload() = 0;
    virtual void ClearCache() = 0;
    virtual bool Loading() const = 0;
    // The address of the main frame now (empty before the first load).
    virtual std::string Url() const = 0;
    // The full user agent the engine sends.
    virtual std::string UserAgent() const = 0;
};

// Makes the views. The host installs one when it opens and removes it when it
// closes: the desktop host the real engine over its window, the headless host
// the same engine offscreen when a display is there, and none without one
// (a line in the log says so); a test may install its own (a recording one)
// before the host opens, and it is kept.
class WebViewFactory {
  public:
    virtual ~WebViewFactory() = default;
    virtual std::unique_ptr<WebView> Create() = 0;
    // "webkit", "webkit-offscreen", "recording", ...
    virtual std::string Kind() const = 0;

    static WebViewFactory* Active();
    static void SetActive(std::unique_ptr<WebViewFactory> factory);
};

}  // namespace engine
