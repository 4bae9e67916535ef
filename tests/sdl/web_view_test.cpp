// The embedded web view on the real engine (WebKitGTK) under Xvfb: the maker's
// help pages from a real server on loopback, in the desktop view over the game
// window and in the headless host's offscreen view, read back by script; the
// message schemes; the user agent; and how the desktop view's native window
// follows the frame and the game window.
#include <SDL.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless_host.h"
#include "platform/sdl/sdl_host.h"
#include "platform/services/web_view.h"
#include "platform/system/log.h"
#include "platform/webkit/gtk_runtime.h"
#include "platform/webkit/webkit_web_view.h"
#include "sdl/window_suite.h"
#include "server/support/server_fixture.h"
#include "support/page_files.h"

namespace {

using Clock = std::chrono::steady_clock;

using tarnhill_test::Element;
using tarnhill_test::PageFile;

// One host of either kind, driven a frame at a time.
class AnyHost {
  public:
    explicit AnyHost(bool desktop) : desktop_(desktop) {
        if (desktop) {
            auto host = std::make_unique<engine::SdlHost>();
            engine::HostOptions options;  // the host's own 540 x 960
            options.audio = false;
            options.http = false;
            opened_ = host->Open(options);
            host_ = std::move(host);
        } else {
            engine::HeadlessHost::Options options;
            options.audio = false;
            options.http = false;
            host_ = std::make_unique<engine::HeadlessHost>(options);
            opened_ = true;
        }
    }
    bool Opened() const { return opened_; }
    engine::Host& Get() { return *host_; }
    void Frame() { host_->RunFrame(); }

    // Runs frames until `done` or the time-out; the engine works in processes
    // of its own, so this waits in real time.
    bool WaitFor(const std::function<bool()>& done,
                 std::chrono::seconds timeout = std::chrono::seconds(30)) {
        const auto deadline = Clock::now() + timeout;
        while (!done()) {
            if (Clock::now() > deadline) {
                return false;
            }
            Frame();
            if (!desktop_) {
                // The headless host's frames are not paced: wait for the
                // engine instead of spinning.
                engine::GtkRuntime::WaitForEvents(5);
            }
        }
        return true;
    }

  private:
    std::unique_ptr<engine::Host> host_;
    bool desktop_;
    bool opened_ = false;
};

struct Events {
    std::vector<std::string> started;
    std::vector<std::string> finished;
    std::vector<std::string> failed;
    std::vector<std::string> messages;
};

engine::WebViewCallbacks Record(Events& events) {
    engine::WebViewCallbacks callbacks;
    callbacks.pageStarted = [&events](const std::string& url) { events.started.push_back(url); };
    callbacks.pageFinished = [&events](const std::string& url) { events.finished.push_back(url); };
    callbacks.pageFailed = [&events](const std::string& url, const std::string& error) {
        events.failed.push_back(url + " " + error);
    };
    callbacks.message = [&events](const std::string& message) {
        events.messages.push_back(message);
    };
    return callbacks;
}

// A script's result, waited for through the host's frames.
std::optional<std::string> Script(AnyHost& host, engine::WebView& view, const std::string& script) {
    bool done = false;
    bool ok = false;
    std::string result;
    view.RunScript(script, [&](bool success, const std::string& text) {
        done = true;
        ok = success;
        result = text;
    });
    if (!host.WaitFor([&] { return done; }) || !ok) {
        ADD_FAILURE() << "script failed: " << script << ": " << result;
        return std::nullopt;
    }
    return result;
}

class WebViewTest : public tarnhill_test::SoftwareWindowSuite {
  protected:
    void SetUp() override { ASSERT_TRUE(tarnhill_test::SuiteDisplay::Running()); }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server.Port()) + "/" + path;
    }

    testsupport::ServerFixture server{testsupport::Backend::Sqlite};
};

struct HostCase {
    bool desktop;
    const char* kind;
};
const HostCase kHosts[] = {{true, "webkit"}, {false, "webkit-offscreen"}};

TEST_F(WebViewTest, HelpPagesShowTheirTitleAndTextAndFitAPhone) {
    struct Page {
        const char* lang;
        const char* file;
    };
    for (const HostCase& hostCase : kHosts) {
        AnyHost host(hostCase.desktop);
        ASSERT_TRUE(host.Opened());
        ASSERT_NE(engine::WebViewFactory::Active(), nullptr);
        EXPECT_EQ(engine::WebViewFactory::Active()->Kind(), hostCase.kind);
        for (const Page page : {Page{"En", "help.en.html"}, Page{"Ja", "help.ja.html"}}) {
            SCOPED_TRACE(std::string(hostCase.kind) + " " + page.lang);
            const std::string html = PageFile(page.file);
            const std::string title = Element(html, "title");
            const std::string heading = Element(html, "h1");
            ASSERT_FALSE(title.empty());
            ASSERT_FALSE(heading.empty());

            std::unique_ptr<engine::WebView> view = engine::WebViewFactory::Active()->Create();
            ASSERT_NE(view, nullptr);
            auto* webkit = dynamic_cast<engine::WebKitView*>(view.get());
            ASSERT_NE(webkit, nullptr);
            EXPECT_EQ(webkit->Offscreen(), !hostCase.desktop);
            Events events;
            bool spinnerWhileLoading = false;
            engine::WebViewCallbacks callbacks = Record(events);
            callbacks.pageStarted = [&](const std::string& url) {
                events.started.push_back(url);
                spinnerWhileLoading = webkit->SpinnerShown();
            };
            view->SetCallbacks(callbacks);
            view->SetFrame({0, 0, 360, 640});
            view->SetSpinner(true);
            view->SetBackKeyIgnored(true);
            view->SetVisible(true);
            const std::string url = Url(std::string("appli/Tarnhill/help.php?Lang=") + page.lang);
            view->Load(url);
            EXPECT_TRUE(view->Loading());
            ASSERT_TRUE(host.WaitFor([&] { return !events.finished.empty(); }));
            EXPECT_EQ(events.started, std::vector<std::string>{url});
            EXPECT_EQ(events.finished, std::vector<std::string>{url});
            EXPECT_TRUE(events.failed.empty()) << events.failed.front();
            EXPECT_TRUE(spinnerWhileLoading);
            EXPECT_FALSE(webkit->SpinnerShown());
            EXPECT_FALSE(view->Loading());
            EXPECT_EQ(view->Url(), url);

            EXPECT_EQ(Script(host, *view, "document.title"), title);
            EXPECT_EQ(Script(host, *view, "document.querySelector('h1').textContent"), heading);
            EXPECT_EQ(Script(host, *view, "document.documentElement.lang"),
                      std::string(page.lang) == "Ja" ? "ja" : "en");
            // At a phone's width nothing sticks out sideways.
            EXPECT_EQ(Script(host, *view, "window.innerWidth"), "360");
            EXPECT_EQ(
                Script(host, *view, "document.documentElement.scrollWidth <= window.innerWidth"),
                "true");
            // Anything but a string comes back as JSON.
            EXPECT_EQ(
                Script(host, *view, "[document.documentElement.lang, 2, null]"),
                std::string("[\"") + (std::string(page.lang) == "Ja" ? "ja" : "en") + "\",2,null]");
        }
    }
    // Each host took its own factory away when it closed.
    EXPECT_EQ(engine::WebViewFactory::Active(), nullptr);
}

TEST_F(WebViewTest, EveryPageOfTheAppsFolderFitsAPhone) {
    AnyHost host(false);
    std::unique_ptr<engine::WebView> view = engine::WebViewFactory::Active()->Create();
    ASSERT_NE(view, nullptr);
    Events events;
    view->SetCallbacks(Record(events));
    view->SetFrame({0, 0, 360, 640});
    view->SetVisible(true);
    int pages = 0;
    const std::regex name(R"(([a-z_]+)\.(en|ja)\.html)");
    for (const auto& entry :
         std::filesystem::directory_iterator(testsupport::PagesDir() + "/appli/Tarnhill")) {
        std::smatch match;
        const std::string file = entry.path().filename().string();
        if (!std::regex_match(file, match, name)) {
            continue;
        }
        SCOPED_TRACE(file);
        ++pages;
        events = {};
        const std::string lang = match[2].str() == "ja" ? "Ja" : "En";
        view->Load(Url("appli/Tarnhill/" + match[1].str() + ".php?Lang=" + lang));
        ASSERT_TRUE(host.WaitFor([&] { return !events.finished.empty(); }));
        EXPECT_TRUE(events.failed.empty());
        EXPECT_EQ(Script(host, *view, "document.title"), Element(PageFile(file), "title"));
        EXPECT_EQ(Script(host, *view, "document.documentElement.scrollWidth <= window.innerWidth"),
                  "true");
    }
    EXPECT_GE(pages, 2);
}

TEST_F(WebViewTest, AScriptErrorAndAFailedLoadAreReported) {
    AnyHost host(false);
    std::unique_ptr<engine::WebView> view = engine::WebViewFactory::Active()->Create();
    ASSERT_NE(view, nullptr);
    Events events;
    view->SetCallbacks(Record(events));
    view->SetFrame({0, 0, 360, 640});

    bool done = false;
    bool ok = true;
    std::string error;
    view->RunScript("throw new Error('boom')", [&](bool success, const std::string& text) {
        done = true;
        ok = success;
        error = text;
    });
    ASSERT_TRUE(host.WaitFor([&] { return done; }));
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("boom"), std::string::npos) << error;

    // A page the server does not have: its "not found" page shows, and the
    // caller learns the load was no success.
    const std::string missing = Url("appli/Tarnhill/nope.php?Lang=En");
    view->Load(missing);
    ASSERT_TRUE(host.WaitFor([&] { return !events.finished.empty(); }));
    ASSERT_EQ(events.failed.size(), 1u);
    EXPECT_EQ(events.failed[0], missing + " HTTP 404");

    // Nobody listening on the port at all.
    server.Stop();
    events = {};
    view->Load(missing);
    ASSERT_TRUE(host.WaitFor([&] { return !events.failed.empty(); }));
    EXPECT_EQ(events.failed[0].rfind(missing + " ", 0), 0u) << events.failed[0];
}

TEST_F(WebViewTest, MessageSchemesReachTheGameAndAreNeverLoaded) {
    // A page with every way a page sends the game a message.
    const std::string page =
        "data:text/html,<!doctype html><title>links</title>"
        "<a id='close' href='tarnhill://close?x=1'>close</a>"
        "<a id='blank' target='_blank' href='points:open?id=3'>mission</a>"
        "<a id='upper' href='TARNHILL:Reload'>again</a>";
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"document.getElementById('close').click()", "tarnhill://close?x=1"},
        {"window.location = 'points:portal/top'", "points:portal/top"},
        {"document.getElementById('blank').click()", "points:open?id=3"},
        {"document.getElementById('upper').click()", "tarnhill:Reload"},
    };
    for (const HostCase& hostCase : kHosts) {
        SCOPED_TRACE(hostCase.kind);
        AnyHost host(hostCase.desktop);
        std::unique_ptr<engine::WebView> view = engine::WebViewFactory::Active()->Create();
        ASSERT_NE(view, nullptr);
        Events events;
        view->SetCallbacks(Record(events));
        view->SetMessageSchemes({"points:"});
        view->SetFrame({0, 0, 360, 640});
        view->SetVisible(true);
        view->Load(page);
        ASSERT_TRUE(host.WaitFor([&] { return !events.finished.empty(); }));
        const std::string loaded = view->Url();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.script);
            events.messages.clear();
            events.started.clear();
            Script(host, *view, std::string(c.script) + "; 'clicked'");
            ASSERT_TRUE(host.WaitFor([&] { return !events.messages.empty(); }));
            // The scheme is matched without regard to case; the address is
            // handed over as the engine read it (schemes in lower case).
            EXPECT_EQ(events.messages, std::vector<std::string>{c.message});
            // A round trip through the page after the message: nothing was
            // loaded meanwhile and the page is still the one it was.
            EXPECT_EQ(Script(host, *view, "document.title"), "links");
            EXPECT_TRUE(events.started.empty());
            EXPECT_EQ(view->Url(), loaded);
        }
        // The game asked to load a message address itself: handed over too.
        events.messages.clear();
        view->Load("tarnhill://close?x=2");
        ASSERT_TRUE(host.WaitFor([&] { return !events.messages.empty(); }));
        EXPECT_EQ(events.messages, std::vector<std::string>{"tarnhill://close?x=2"});
        EXPECT_EQ(view->Url(), loaded);
    }
}

TEST_F(WebViewTest, TheUserAgentCarriesTheMarker) {
    AnyHost host(false);
    std::unique_ptr<engine::WebView> view = engine::WebViewFactory::Active()->Create();
    ASSERT_NE(view, nullptr);
    const std::string engineAgent = view->UserAgent();
    ASSERT_FALSE(engineAgent.empty());
    Events events;
    view->SetCallbacks(Record(events));
    view->SetUserAgentMarker("TarnhillGame/1");
    EXPECT_EQ(view->UserAgent(), engineAgent + " TarnhillGame/1");
    view->Load(Url("appli/Tarnhill/help.php?Lang=En"));
    ASSERT_TRUE(host.WaitFor([&] { return !events.finished.empty(); }));
    EXPECT_EQ(Script(host, *view, "navigator.userAgent"), engineAgent + " TarnhillGame/1");

    // What the engine sent in its requests, as a peer on loopback saw it.
    httplib::Server peer;
    std::string seen;
    std::mutex seenLock;
    peer.Get("/agent", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(seenLock);
        seen = request.get_header_value("User-Agent");
        response.set_content("<!doctype html><title>agent</title>", "text/html");
    });
    const int port = peer.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { peer.listen_after_bind(); });
    events = {};
    view->Load("http://127.0.0.1:" + std::to_string(port) + "/agent");
    const bool finished = host.WaitFor([&] { return !events.finished.empty(); });
    peer.stop();
    serving.join();
    ASSERT_TRUE(finished);
    std::lock_guard<std::mutex> lock(seenLock);
    EXPECT_EQ(seen, engineAgent + " TarnhillGame/1");
}

TEST_F(WebViewTest, TheDesktopViewFollowsItsFrameAndTheGameWindow) {
    AnyHost host(true);
    ASSERT_TRUE(host.Opened());
    auto& sdl = static_cast<engine::SdlHost&>(host.Get());
    std::unique_ptr<engine::WebView> view = engine::WebViewFactory::Active()->Create();
    ASSERT_NE(view, nullptr);
    auto* webkit = dynamic_cast<engine::WebKitView*>(view.get());
    ASSERT_NE(webkit, nullptr);
    Events events;
    view->SetCallbacks(Record(events));
    view->Load(Url("appli/Tarnhill/help.php?Lang=En"));
    view->SetFrame({20, 40, 300, 400});
    host.Frame();
    EXPECT_FALSE(webkit->Native().mapped);  // a view starts hidden

    struct Expect {
        bool mapped;
        int x, y, width, height;
        int pageX, pageY;
    };
    const auto at = [&](const Expect& e) {
        const engine::WebKitView::NativeGeometry g = webkit->Native();
        if (!e.mapped) {
            return !g.mapped;
        }
        return g.mapped && g.x == e.x && g.y == e.y && g.width == e.width && g.height == e.height &&
               g.pageX == e.pageX && g.pageY == e.pageY;
    };
    const auto describe = [&] {
        const engine::WebKitView::NativeGeometry g = webkit->Native();
        return "mapped " + std::to_string(g.mapped) + " at " + std::to_string(g.x) + "," +
               std::to_string(g.y) + " " + std::to_string(g.width) + "x" +
               std::to_string(g.height) + " page at " + std::to_string(g.pageX) + "," +
               std::to_string(g.pageY);
    };
    const auto window = [&] {
        SDL_Point p;
        SDL_GetWindowPosition(sdl.Window(), &p.x, &p.y);
        return p;
    };

    view->SetVisible(true);
    SDL_Point w = window();
    ASSERT_TRUE(host.WaitFor([&] {
        return at({true, w.x + 20, w.y + 40, 300, 400, w.x + 20, w.y + 40});
    })) << describe();

    view->SetFrame({50, 60, 200, 300});
    ASSERT_TRUE(host.WaitFor([&] {
        return at({true, w.x + 50, w.y + 60, 200, 300, w.x + 50, w.y + 60});
    })) << describe();

    // The game window moves: the view goes with it.
    SDL_SetWindowPosition(sdl.Window(), w.x + 120, w.y + 30);
    ASSERT_TRUE(host.WaitFor([&] { return window().x == w.x + 120 && window().y == w.y + 30; }));
    w = window();
    ASSERT_TRUE(host.WaitFor([&] {
        return at({true, w.x + 50, w.y + 60, 200, 300, w.x + 50, w.y + 60});
    })) << describe();

    // Half slid in from the bottom edge (960 pixels high): only the part over
    // the game window shows, the page keeps its full size under it.
    view->SetFrame({0, 860, 360, 400});
    ASSERT_TRUE(host.WaitFor([&] {
        return at({true, w.x, w.y + 860, 360, 100, w.x, w.y + 860});
    })) << describe();
    EXPECT_EQ(view->Frame(), (engine::ScreenRect{0, 860, 360, 400}));

    // Hidden with the game window, back with it; hidden when the game says so.
    view->SetFrame({0, 100, 360, 400});
    SDL_HideWindow(sdl.Window());
    ASSERT_TRUE(host.WaitFor([&] { return at({false}); })) << describe();
    SDL_ShowWindow(sdl.Window());
    w = window();
    ASSERT_TRUE(host.WaitFor([&] {
        return at({true, w.x, w.y + 100, 360, 400, w.x, w.y + 100});
    })) << describe();
    view->SetVisible(false);
    ASSERT_TRUE(host.WaitFor([&] { return at({false}); })) << describe();
    EXPECT_FALSE(view->Visible());
}

// A factory of a test's own, to see which one a host leaves in place.
class NoPagesFactory final : public engine::WebViewFactory {
  public:
    std::unique_ptr<engine::WebView> Create() override { return nullptr; }
    std::string Kind() const override { return "test"; }
};

// The mouse's back button pressed over the page, as the window system would
// deliver it.
void PressBackButton(engine::WebKitView& view) {
    GtkWidget* page = view.PageWidget();
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(page)));
    event->button.button = 8;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = 10;
    event->button.y = 10;
    gdk_event_set_device(
        event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(page, event);
    gdk_event_free(event);
}

TEST_F(WebViewTest, TheBackButtonIsIgnoredWhenAsked) {
    AnyHost host(true);
    std::unique_ptr<engine::WebView> view = engine::WebViewFactory::Active()->Create();
    ASSERT_NE(view, nullptr);
    auto& webkit = dynamic_cast<engine::WebKitView&>(*view);
    Events events;
    view->SetCallbacks(Record(events));
    view->SetFrame({0, 0, 360, 640});
    view->SetVisible(true);
    const std::string first = "data:text/html,<title>first</title>";
    const std::string second = "data:text/html,<title>second</title>";
    for (const std::string& url : {first, second}) {
        events = {};
        view->Load(url);
        ASSERT_TRUE(host.WaitFor([&] { return !events.finished.empty(); }));
    }
    ASSERT_TRUE(host.WaitFor([&] { return webkit.Native().mapped; }));

    view->SetBackKeyIgnored(true);
    events = {};
    PressBackButton(webkit);
    // The page answers a script after the press: by then a navigation the
    // press started would have begun.
    EXPECT_EQ(Script(host, *view, "document.title"), "second");
    EXPECT_TRUE(events.started.empty());
    EXPECT_FALSE(view->Loading());

    // Not ignored, the same press goes back, as a phone's back key does.
    view->SetBackKeyIgnored(false);
    PressBackButton(webkit);
    ASSERT_TRUE(host.WaitFor([&] { return !events.finished.empty(); }));
    EXPECT_EQ(events.finished.back(), first);
    events = {};
    view->GoBack();  // nothing before the first page
    view->Reload();
    ASSERT_TRUE(host.WaitFor([&] { return !events.finished.empty(); }));
    EXPECT_EQ(events.finished, std::vector<std::string>{first});
}

TEST_F(WebViewTest, TheDesktopHostKeepsATestsFactoryAndTakesItsOwnAway) {
    {
        AnyHost host(true);
        ASSERT_NE(engine::WebViewFactory::Active(), nullptr);
        EXPECT_EQ(engine::WebViewFactory::Active()->Kind(), "webkit");
        // A view made, as by a game that shows a page. (The graphics driver
        // SDL loads then stays loaded after SDL quits; a desktop host opened
        // and closed with no view at all has SDL unload it, and LeakSanitizer
        // then counts a block the driver kept as lost.)
        EXPECT_NE(engine::WebViewFactory::Active()->Create(), nullptr);
    }
    EXPECT_EQ(engine::WebViewFactory::Active(), nullptr);
    engine::WebViewFactory::SetActive(std::make_unique<NoPagesFactory>());
    {
        AnyHost host(true);
        EXPECT_EQ(engine::WebViewFactory::Active()->Kind(), "test");
    }
    EXPECT_EQ(engine::WebViewFactory::Active()->Kind(), "test");
    engine::WebViewFactory::SetActive(nullptr);
}

TEST_F(WebViewTest, TheHeadlessHostKeepsATestsFactoryAndHasNoneWithoutADisplay) {
    engine::WebViewFactory::SetActive(std::make_unique<NoPagesFactory>());
    {
        AnyHost host(false);
        EXPECT_EQ(engine::WebViewFactory::Active()->Kind(), "test");
    }
    EXPECT_EQ(engine::WebViewFactory::Active()->Kind(), "test");
    engine::WebViewFactory::SetActive(nullptr);

    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    {
        AnyHost host(false);
        EXPECT_EQ(engine::WebViewFactory::Active(), nullptr);
    }
    setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
