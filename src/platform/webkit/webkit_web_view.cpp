/*
 * Puts one WebKit page into a GTK window, either a popup laid over the game window or an offscreen
 * window, and turns WebKit's signals into calls on the game's callbacks. Signal handlers change
 * the view's own state at once but queue the callbacks with Post, so they run from the pump,
 * outside the signal, and are dropped if the view has gone. Changes of frame or visibility and the
 * per-frame Follow lead to Place, which compares the wanted geometry with what was last applied
 * and, unless forced, leaves GTK alone when nothing changed.
 */
#include "platform/webkit/webkit_web_view.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "platform/system/log.h"

namespace engine {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The scheme of an absolute address ("tarnhill" of "tarnhill://close"), lower
// case, or empty when `url` does not start with one.
std::string SchemeOf(const std::string& url) {
    // A scheme starts with a letter and goes on with letters, digits, +, - or . up to the colon.
    // So shop:1 gives shop, while /a:b fails at its first character and index.html has no colon;
    // both give an empty result.
    if (url.empty() || std::isalpha(static_cast<unsigned char>(url[0])) == 0) {
        return {};
    }
    for (std::size_t i = 1; i < url.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (c == ':') {
            return Lower(url.substr(0, i));
        }
        if (std::isalnum(c) == 0 && c != '+' && c != '-' && c != '.') {
            return {};
        }
    }
    return {};
}

// The game's own scheme is always a message; others are added by the caller.
constexpr const char* kGameScheme = "tarnhill";

// The mouse's "back" side button.
constexpr guint kBackButton = 8;

// Travels through the asynchronous script call as its user data. RunScript allocates it and
// ScriptDone frees it, whichever way that returns.
struct ScriptCall {
    std::weak_ptr<bool> alive;
    std::function<void(bool, const std::string&)> done;
};

}  // namespace

// Static functions, since GObject signals call plain C functions; in the signal handlers data is
// the view passed to g_signal_connect. What they post captures self as a raw pointer, which holds
// because Pump drops a delivery whose view is gone. Strings are copied into the closures, as the C
// pointers may not last until then.
struct WebKitView::Signals {
    static void LoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<WebKitView*>(data);
        const char* uri = webkit_web_view_get_uri(web);
        const std::string url = uri != nullptr ? uri : "";
        switch (event) {
            case WEBKIT_LOAD_STARTED:
                self->loading_ = true;
                self->UpdateSpinner();
                self->Post([self, url] {
                    if (self->callbacks_.pageStarted) {
                        self->callbacks_.pageStarted(url);
                    }
                });
                break;
            case WEBKIT_LOAD_COMMITTED: {
                // An answer with an error status still shows its page (and
                // finishes), but the caller learns that it was not the page.
                WebKitWebResource* resource = webkit_web_view_get_main_resource(web);
                WebKitURIResponse* response =
                    resource != nullptr ? webkit_web_resource_get_response(resource) : nullptr;
                // Stays 0 without a response, so such a load is not reported as failed here. A 404
                // gives pageFailed with HTTP 404, and pageFinished still follows when the load
                // ends.
                const guint status =
                    response != nullptr ? webkit_uri_response_get_status_code(response) : 0;
                if (status >= 400) {
                    const std::string error = "HTTP " + std::to_string(status);
                    self->Post([self, url, error] {
                        if (self->callbacks_.pageFailed) {
                            self->callbacks_.pageFailed(url, error);
                        }
                    });
                }
                break;
            }
            case WEBKIT_LOAD_FINISHED:
                // A failed load ends here too, since WebKit sends the finished event after
                // load-failed; LoadFailed can therefore leave loading_ alone.
                self->loading_ = false;
                self->UpdateSpinner();
                self->Post([self, url] {
                    if (self->callbacks_.pageFinished) {
                        self->callbacks_.pageFinished(url);
                    }
                });
                break;
            default:
                break;
        }
    }

    static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error,
                               gpointer data) {
        // A load stopped because another began is no failure of the page.
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
            return FALSE;
        }
        auto* self = static_cast<WebKitView*>(data);
        const std::string url = failingUri != nullptr ? failingUri : "";
        const std::string text = error != nullptr ? error->message : "unknown error";
        self->Post([self, url, text] {
            if (self->callbacks_.pageFailed) {
                self->callbacks_.pageFailed(url, text);
            }
        });
        return FALSE;  // WebKit shows its error page, then reports the load finished
    }

    static gboolean DecidePolicy(WebKitWebView* web, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            return FALSE;
        }
        auto* self = static_cast<WebKitView*>(data);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
        const std::string url = uri != nullptr ? uri : "";
        // Tested before the new-window case, so a message link is caught whether or not it asks
        // for a window of its own.
        if (self->IsMessage(url)) {
            // Never loaded: the page keeps its address and the game gets the
            // whole message.
            webkit_policy_decision_ignore(decision);
            self->Post([self, url] {
                if (self->callbacks_.message) {
                    self->callbacks_.message(url);
                }
            });
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // There is one page at a time, as in a phone's web view: a link
            // meant for a new window opens in this one.
            webkit_policy_decision_ignore(decision);
            if (!url.empty()) {
                webkit_web_view_load_uri(web, url.c_str());
            }
            return TRUE;
        }
        return FALSE;
    }

    // The back button and keys over the page do what a phone's back key does
    // to its web view: the page's history back, or nothing while the caller
    // asked for them to be ignored. WebKit itself binds none of them.
    static gboolean Back(WebKitView* self) {
        // TRUE swallows the event, so an ignored back key does not travel on; with no history
        // left, the FALSE below lets it pass to other handlers.
        if (self->backIgnored_) {
            return TRUE;
        }
        if (webkit_web_view_can_go_back(WEBKIT_WEB_VIEW(self->web_))) {
            webkit_web_view_go_back(WEBKIT_WEB_VIEW(self->web_));
            return TRUE;
        }
        return FALSE;
    }

    static gboolean PagePressed(GtkWidget*, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<WebKitView*>(data);
        if (event->button == kBackButton) {
            return Back(self);
        }
        // Returning FALSE after this lets the page handle the press as usual. The event's time
        // goes along because the X server ignores a focus request older than the last focus
        // change.
        self->TakeKeyboard(event->time);
        return FALSE;
    }

    static gboolean PageKey(GtkWidget*, GdkEventKey* event, gpointer data) {
        // Escape is the desktop's back key, as in the game window.
        const bool alt = (event->state & GDK_MOD1_MASK) != 0;
        const bool back =
            event->keyval == GDK_KEY_Back || event->keyval == GDK_KEY_Escape ||
            (alt && (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left));
        return back ? Back(static_cast<WebKitView*>(data)) : FALSE;
    }

    static void ProcessTerminated(WebKitWebView* web, WebKitWebProcessTerminationReason,
                                  gpointer data) {
        auto* self = static_cast<WebKitView*>(data);
        // The flag is cleared here rather than left to a finished event, so the spinner does not
        // keep turning over a dead page.
        self->loading_ = false;
        self->UpdateSpinner();
        const char* uri = webkit_web_view_get_uri(web);
        const std::string url = uri != nullptr ? uri : "";
        self->Post([self, url] {
            if (self->callbacks_.pageFailed) {
                self->callbacks_.pageFailed(url, "the web engine's page process ended");
            }
        });
    }

    static void ScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // The destructor cancels running scripts, and they end here. Nothing of the view is
        // touched and done is not called.
        if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_error_free(error);
            return;  // the view is gone
        }
        // A string result is passed as it is, without quotes; other values become JSON, so 1 + 1
        // gives 2 and an object gives its braces and keys. An undefined result succeeds with an
        // empty text. A value with no JSON form turns success into failure.
        bool ok = value != nullptr;
        std::string text;
        if (value == nullptr) {
            text = error != nullptr ? error->message : "the script did not run";
        } else if (jsc_value_is_string(value)) {
            gchar* s = jsc_value_to_string(value);
            text = s != nullptr ? s : "";
            g_free(s);
        } else if (!jsc_value_is_undefined(value)) {
            gchar* json = jsc_value_to_json(value, 0);
            if (json != nullptr) {
                text = json;
                g_free(json);
            } else {
                ok = false;
                text = "the result can't be written as JSON";
            }
        }
        if (error != nullptr) {
            g_error_free(error);
        }
        if (value != nullptr) {
            g_object_unref(value);
        }
        if (call->done) {
            auto done = std::move(call->done);
            GtkRuntime::Deliver(call->alive, [done, ok, text] { done(ok, text); });
        }
    }
};

WebKitView::WebKitView(WebKitWebContext* context, std::shared_ptr<WindowAnchor> anchor)
    : anchor_(std::move(anchor)), schemes_{kGameScheme} {
    // Taken first and released last in the destructor, so the pump stays registered for as long as
    // the view exists. Without a pump, neither WebKit's events nor the posted callbacks would be
    // handled.
    GtkRuntime::AcquirePump();
    cancellable_ = g_cancellable_new();
    web_ = webkit_web_view_new_with_context(context);
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(web_));
    const char* agent = webkit_settings_get_user_agent(settings);
    // Kept before a marker is added: SetUserAgentMarker builds on this text, so a new marker
    // replaces the former one and an empty one restores the default.
    defaultUserAgent_ = agent != nullptr ? agent : "";
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

    spinner_ = gtk_spinner_new();
    gtk_widget_set_halign(spinner_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(spinner_, GTK_ALIGN_CENTER);
    gtk_widget_set_size_request(spinner_, 48, 48);
    gtk_widget_set_no_show_all(spinner_, TRUE);  // shown only while a page loads

    overlay_ = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay_), web_);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), spinner_);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay_), spinner_, TRUE);

    if (anchor_ != nullptr) {
        // A popup window is not placed or decorated by the window manager, so Place can put it at
        // exact root coordinates.
        toplevel_ = gtk_window_new(GTK_WINDOW_POPUP);
        gtk_window_set_decorated(GTK_WINDOW(toplevel_), FALSE);
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(toplevel_), TRUE);
        gtk_window_set_skip_pager_hint(GTK_WINDOW(toplevel_), TRUE);
        // The layout lets the page keep its full frame while the window shows
        // only the part of it inside the game window.
        layout_ = gtk_layout_new(nullptr, nullptr);
        gtk_layout_put(GTK_LAYOUT(layout_), overlay_, 0, 0);
        gtk_container_add(GTK_CONTAINER(toplevel_), layout_);
        gtk_widget_show(layout_);
    } else {
        toplevel_ = gtk_offscreen_window_new();
        gtk_container_add(GTK_CONTAINER(toplevel_), overlay_);
    }
    gtk_widget_show(web_);
    gtk_widget_show(overlay_);
    // The view owns its window; GTK's reference goes with gtk_widget_destroy.
    g_object_ref_sink(toplevel_);

    g_signal_connect(web_, "load-changed", G_CALLBACK(Signals::LoadChanged), this);
    g_signal_connect(web_, "load-failed", G_CALLBACK(Signals::LoadFailed), this);
    g_signal_connect(web_, "decide-policy", G_CALLBACK(Signals::DecidePolicy), this);
    g_signal_connect(web_, "button-press-event", G_CALLBACK(Signals::PagePressed), this);
    g_signal_connect(web_, "key-press-event", G_CALLBACK(Signals::PageKey), this);
    g_signal_connect(web_, "web-process-terminated", G_CALLBACK(Signals::ProcessTerminated), this);
    if (anchor_ != nullptr) {
        GtkRuntime::AddFollower(this);
    }
    // Forced, so the window gets a size and a state before the first SetFrame.
    Place(true);
}

// The order matters. Clearing the flag makes queued deliveries skip this view. Cancelling ends
// running scripts without a callback. The handlers are disconnected before loading stops and the
// window is destroyed, because both can emit signals that would reach a view half gone. Destroying
// drops GTK's hold on the window, and the unref drops the view's own.
WebKitView::~WebKitView() {
    *alive_ = false;
    GtkRuntime::RemoveFollower(this);
    g_cancellable_cancel(cancellable_);
    g_signal_handlers_disconnect_by_data(web_, this);
    webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(web_));
    gtk_widget_destroy(toplevel_);
    g_object_unref(toplevel_);
    g_object_unref(cancellable_);
    GtkRuntime::ReleasePump();
}

void WebKitView::Post(std::function<void()> fn) {
    GtkRuntime::Deliver(alive_, std::move(fn));
}

void WebKitView::SetCallbacks(WebViewCallbacks callbacks) {
    callbacks_ = std::move(callbacks);
}

void WebKitView::SetMessageSchemes(std::vector<std::string> schemes) {
    schemes_ = {kGameScheme};
    // Names are kept in lower case without a trailing colon, so Shop: becomes shop, the form
    // SchemeOf returns. Empty names and repeats are skipped, and the game's scheme stays in the
    // list whatever is passed.
    for (std::string& scheme : schemes) {
        scheme = Lower(scheme);
        while (!scheme.empty() && scheme.back() == ':') {
            scheme.pop_back();
        }
        if (!scheme.empty() &&
            std::find(schemes_.begin(), schemes_.end(), scheme) == schemes_.end()) {
            schemes_.push_back(scheme);
        }
    }
}

bool WebKitView::IsMessage(const std::string& url) const {
    const std::string scheme = SchemeOf(url);
    return !scheme.empty() && std::find(schemes_.begin(), schemes_.end(), scheme) != schemes_.end();
}

void WebKitView::SetUserAgentMarker(const std::string& marker) {
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(web_));
    const std::string agent = marker.empty() ? defaultUserAgent_ : defaultUserAgent_ + " " + marker;
    webkit_settings_set_user_agent(settings, agent.c_str());
}

void WebKitView::SetFrame(const ScreenRect& frame) {
    frame_ = frame;
    Place(false);
}

void WebKitView::SetSpinner(bool on) {
    spinnerOn_ = on;
    UpdateSpinner();
}

void WebKitView::UpdateSpinner() {
    // Needs both the caller's wish and a load in progress; code that changes either flag calls
    // this afterwards.
    const bool show = spinnerOn_ && loading_;
    if (show) {
        gtk_widget_show(spinner_);
        gtk_spinner_start(GTK_SPINNER(spinner_));
    } else {
        gtk_spinner_stop(GTK_SPINNER(spinner_));
        gtk_widget_hide(spinner_);
    }
}

bool WebKitView::SpinnerShown() const {
    return gtk_widget_get_visible(spinner_) == TRUE;
}

void WebKitView::SetBackKeyIgnored(bool ignored) {
    backIgnored_ = ignored;
}

void WebKitView::Load(const std::string& url) {
    if (IsMessage(url)) {
        // Asked to load a message address: it is handed over as a page's
        // link would be, never loaded.
        Post([this, url] {
            if (callbacks_.message) {
                callbacks_.message(url);
            }
        });
        return;
    }
    // Known as loading at once, so that a caller checking right after the
    // call sees the load it asked for.
    loading_ = true;
    UpdateSpinner();
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web_), url.c_str());
}

void WebKitView::SetVisible(bool visible) {
    visible_ = visible;
    Place(false);
}

void WebKitView::RunScript(const std::string& script,
                           std::function<void(bool, const std::string&)> done) {
    // ScriptDone frees this, also when the script is cancelled. An empty done is allowed; the
    // result is then dropped.
    auto* call = new ScriptCall{alive_, std::move(done)};
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(web_), script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        cancellable_, Signals::ScriptDone, call);
}

void WebKitView::GoBack() {
    // Does not look at backIgnored_, which holds back keys and buttons over the page, not the
    // caller's own request.
    webkit_web_view_go_back(WEBKIT_WEB_VIEW(web_));
}

void WebKitView::Reload() {
    webkit_web_view_reload(WEBKIT_WEB_VIEW(web_));
}

void WebKitView::ClearCache() {
    WebKitWebsiteDataManager* data =
        webkit_web_view_get_website_data_manager(WEBKIT_WEB_VIEW(web_));
    const auto kinds = static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE |
                                                           WEBKIT_WEBSITE_DATA_DISK_CACHE);
    // The work is asynchronous, so this returns before the cache is gone. A time span of 0 means
    // data of whatever age, and cookies are not among the kinds. The manager belongs to the
    // context, so other views on that context lose their cache as well.
    webkit_website_data_manager_clear(data, kinds, 0, nullptr, nullptr, nullptr);
}

bool WebKitView::Loading() const {
    return loading_;
}

std::string WebKitView::Url() const {
    const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(web_));
    return uri != nullptr ? uri : "";
}

std::string WebKitView::UserAgent() const {
    const char* agent =
        webkit_settings_get_user_agent(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(web_)));
    return agent != nullptr ? agent : "";
}

void WebKitView::Follow() {
    Place(false);
}

void WebKitView::Place(bool force) {
    // The page keeps at least one pixel, so WebKit always has a size to lay
    // it out at.
    if (anchor_ == nullptr) {
        const int w = std::max(1, frame_.width);
        const int h = std::max(1, frame_.height);
        Applied now;
        now.shown = visible_;
        now.pageWidth = w;
        now.pageHeight = h;
        if (!force && everPlaced_ && now == applied_) {
            return;
        }
        gtk_widget_set_size_request(overlay_, w, h);
        gtk_window_resize(GTK_WINDOW(toplevel_), w, h);
        gtk_widget_set_visible(toplevel_, visible_ ? TRUE : FALSE);
        applied_ = now;
        everPlaced_ = true;
        return;
    }
    const WindowPlacement window = anchor_->Placement();
    // Frame values are multiplied into the window's units: with pointsPerPixel 0.5, a frame 800
    // wide becomes 400. A factor that is not positive counts as 1.
    const double scale = window.pointsPerPixel > 0.0 ? window.pointsPerPixel : 1.0;
    const int fx = static_cast<int>(std::lround(frame_.x * scale));
    const int fy = static_cast<int>(std::lround(frame_.y * scale));
    const int fw = std::max(1, static_cast<int>(std::lround(frame_.width * scale)));
    const int fh = std::max(1, static_cast<int>(std::lround(frame_.height * scale)));
    // Only the part inside the client area is shown, as a phone's surface
    // clips a native view that slides in from its edge.
    const int left = std::max(fx, 0);
    const int top = std::max(fy, 0);
    const int right = std::min(fx + fw, window.width);
    const int bottom = std::min(fy + fh, window.height);
    Applied now;
    // A frame wholly outside fails right > left: at x 1300 in a window 1280 wide, left is 1300 and
    // right 1280. The frame's own size is tested too, because fw and fh were raised to at least 1.
    now.shown = visible_ && window.shown && right > left && bottom > top && frame_.width > 0 &&
                frame_.height > 0;
    now.x = window.x + left;
    now.y = window.y + top;
    now.width = std::max(1, right - left);
    now.height = std::max(1, bottom - top);
    now.pageX = fx - left;
    now.pageY = fy - top;
    now.pageWidth = fw;
    now.pageHeight = fh;
    now.stacking = window.stacking;
    // Follow comes here after each pump, so the usual case must end without a call to GTK.
    if (!force && everPlaced_ && now == applied_) {
        return;
    }
    if (!now.shown) {
        gtk_widget_hide(toplevel_);
        // Recording shown as false makes the next visible placement count as new, so it shows and
        // raises the window again.
        applied_ = now;
        everPlaced_ = true;
        return;
    }
    // The page keeps its full size, so sliding in or out at an edge moves it inside the layout
    // without making WebKit lay it out anew.
    gtk_widget_set_size_request(overlay_, fw, fh);
    gtk_layout_move(GTK_LAYOUT(layout_), overlay_, now.pageX, now.pageY);
    gtk_window_move(GTK_WINDOW(toplevel_), now.x, now.y);
    gtk_window_resize(GTK_WINDOW(toplevel_), now.width, now.height);
    const bool wasShown = everPlaced_ && applied_.shown;
    if (!wasShown) {
        gtk_widget_show(toplevel_);
    }
    // Raised only on appearing or when the stacking value differs from the one last applied, not
    // on each move.
    if (!wasShown || now.stacking != applied_.stacking) {
        if (GdkWindow* native = gtk_widget_get_window(toplevel_)) {
            gdk_window_raise(native);
        }
    }
    applied_ = now;
    everPlaced_ = true;
}

void WebKitView::TakeKeyboard(unsigned time) {
    // The popup window is not the window manager's to focus: a press in the
    // page gives it the keyboard, so that the page's text fields take typing
    // as on a phone; the desktop host takes it back on a press in the game.
    if (anchor_ == nullptr) {
        return;
    }
    GdkWindow* native = gtk_widget_get_window(toplevel_);
    if (native == nullptr || !GDK_IS_X11_WINDOW(native)) {
        return;
    }
    // XSetInputFocus causes an X error when the window is not viewable, and an untrapped one would
    // end the program. The trap swallows it, so the note below is made even if the focus did not
    // change.
    GdkDisplay* display = gdk_window_get_display(native);
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(native), RevertToParent, time);
    gdk_x11_display_error_trap_pop_ignored(display);
    GtkRuntime::NoteKeyboardTaken();
}

WebKitView::NativeGeometry WebKitView::Native() const {
    NativeGeometry g;
    GdkWindow* native = gtk_widget_get_window(toplevel_);
    g.mapped = gtk_widget_get_mapped(toplevel_) == TRUE;
    if (native == nullptr || !g.mapped) {
        return g;
    }
    gdk_window_get_origin(native, &g.x, &g.y);
    g.width = gdk_window_get_width(native);
    g.height = gdk_window_get_height(native);
    int px = 0;
    int py = 0;
    // Gives the page's corner relative to the popup: with the popup at x 500 and an offset of
    // -100, pageX is 400, left of what the window shows.
    if (gtk_widget_translate_coordinates(web_, toplevel_, 0, 0, &px, &py)) {
        g.pageX = g.x + px;
        g.pageY = g.y + py;
    }
    return g;
}

}  // namespace engine
