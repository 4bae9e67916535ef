#include "platform/webkit/gtk_runtime.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/frame_service.h"
#include "platform/system/log.h"

namespace engine {

namespace {

struct Delivery {
    std::weak_ptr<bool> alive;
    std::function<void()> fn;
};

class GlibPump final : public FrameService {
  public:
    void BeginFrame(double) override { GtkRuntime::Pump(); }
};

struct State {
    bool started = false;
    bool keyboardTaken = false;
    int pumpUsers = 0;
    GlibPump pump;
    std::deque<Delivery> deliveries;
    std::vector<GtkRuntime::Follower*> followers;
};

State& S() {
    static State state;
    return state;
}

// A frame never spends long in GLib: what is left over runs next frame.
constexpr int kMaxDispatchesPerPump = 200;
constexpr int kOpenAttempts = 3;

}  // namespace

bool GtkRuntime::DisplayAvailable() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        return false;
    }
    if (S().started) {
        return true;
    }
    // A local display (":N", "unix:N") answers on its socket; looking for it
    // opens no connection, which would load Xlib's locale modules for
    // nothing. Other forms (host:N) are taken on trust: GTK says when it starts.
    std::string display = name;
    if (display.rfind("unix:", 0) == 0) {
        display = display.substr(4);
    }
    if (display.empty() || display[0] != ':') {
        return true;
    }
    const std::string number = display.substr(1, display.find('.') - 1);
    std::error_code error;
    return std::filesystem::exists("/tmp/.X11-unix/X" + number, error);
}

bool GtkRuntime::Start(std::string* error) {
    State& s = S();
    if (s.started) {
        return true;
    }
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        if (error != nullptr) {
            *error = "no X display (DISPLAY is not set)";
        }
        return false;
    }
    gdk_set_allowed_backends("x11");
    // Opening the display right after another connection to it was closed
    // now and then fails on Xvfb; a second try holds. GTK parses its
    // arguments once and only opens the display again.
    bool opened = false;
    for (int attempt = 0; attempt < kOpenAttempts && !opened; ++attempt) {
        opened = gtk_init_check(nullptr, nullptr) == TRUE;
    }
    if (!opened) {
        if (error != nullptr) {
            *error = std::string("GTK could not open the display ") + name;
        }
        return false;
    }
    s.started = true;
    return true;
}

bool GtkRuntime::Started() {
    return S().started;
}

void GtkRuntime::AcquirePump() {
    State& s = S();
    if (s.pumpUsers++ == 0) {
        RegisterFrameService(&s.pump);
    }
}

void GtkRuntime::ReleasePump() {
    State& s = S();
    if (s.pumpUsers > 0 && --s.pumpUsers == 0) {
        UnregisterFrameService(&s.pump);
    }
}

void GtkRuntime::Pump() {
    State& s = S();
    if (s.started) {
        GMainContext* context = g_main_context_default();
        for (int i = 0; i < kMaxDispatchesPerPump && g_main_context_pending(context); ++i) {
            g_main_context_iteration(context, FALSE);
        }
    }
    // Only what was queued before this point: a delivery that queues another
    // (a page finished, the game loads the next) has it run next frame.
    std::deque<Delivery> ready;
    ready.swap(s.deliveries);
    for (Delivery& d : ready) {
        const std::shared_ptr<bool> alive = d.alive.lock();
        if (alive && *alive) {
            d.fn();
        }
    }
    // A copy: a follower may go (its view destroyed) while others follow.
    const std::vector<Follower*> followers = s.followers;
    for (Follower* f : followers) {
        if (std::find(s.followers.begin(), s.followers.end(), f) != s.followers.end()) {
            f->Follow();
        }
    }
}

void GtkRuntime::WaitForEvents(int ms) {
    if (!S().started) {
        return;
    }
    GMainContext* context = g_main_context_default();
    GSource* timeout = g_timeout_source_new(static_cast<guint>(std::max(ms, 0)));
    g_source_set_callback(
        timeout, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(timeout, context);
    g_main_context_iteration(context, TRUE);
    g_source_destroy(timeout);
    g_source_unref(timeout);
}

void GtkRuntime::Deliver(std::weak_ptr<bool> alive, std::function<void()> fn) {
    S().deliveries.push_back({std::move(alive), std::move(fn)});
}

void GtkRuntime::NoteKeyboardTaken() {
    S().keyboardTaken = true;
}

bool GtkRuntime::KeyboardTakenBack() {
    const bool taken = S().keyboardTaken;
    S().keyboardTaken = false;
    return taken;
}

void GtkRuntime::AddFollower(Follower* follower) {
    auto& list = S().followers;
    if (std::find(list.begin(), list.end(), follower) == list.end()) {
        list.push_back(follower);
    }
}

void GtkRuntime::RemoveFollower(Follower* follower) {
    auto& list = S().followers;
    list.erase(std::remove(list.begin(), list.end(), follower), list.end());
}

}  // namespace engine
