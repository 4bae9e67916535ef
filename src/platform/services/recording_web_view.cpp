#include "platform/services/recording_web_view.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace engine {

namespace {

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The scheme of an address ("tarnhill" of "tarnhill:close"), lower case as
// schemes compare; empty when the text has none.
std::string SchemeOf(const std::string& url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) {
        return "";
    }
    for (std::size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        const bool ok =
            std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) {
            return "";
        }
    }
    return Lower(url.substr(0, colon));
}

}  // namespace

std::string Describe(const ScreenRect& rect) {
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " +
           std::to_string(rect.width) + "x" + std::to_string(rect.height);
}

// --- RecordingWebView ---------------------------------------------------------

RecordingWebView::RecordingWebView(std::shared_ptr<RecordingWebViewRecord> record, int serial)
    : record_(std::move(record)), serial_(serial) {
    record_->live.push_back(this);
}

RecordingWebView::~RecordingWebView() {
    auto& live = record_->live;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    ++record_->destroyed;
}

void RecordingWebView::SetCallbacks(WebViewCallbacks callbacks) {
    Record("SetCallbacks");
    callbacks_ = std::move(callbacks);
}

void RecordingWebView::SetMessageSchemes(std::vector<std::string> schemes) {
    std::string call = "SetMessageSchemes";
    for (std::string& scheme : schemes) {
        scheme = Lower(std::move(scheme));
        call += " " + scheme;
    }
    Record(std::move(call));
    schemes_ = std::move(schemes);
}

void RecordingWebView::SetUserAgentMarker(const std::string& marker) {
    Record("SetUserAgentMarker " + marker);
    marker_ = marker;
}

void RecordingWebView::SetFrame(const ScreenRect& frame) {
    Record("SetFrame " + Describe(frame));
    frame_ = frame;
    frames_.push_back(frame);
}

void RecordingWebView::SetSpinner(bool on) {
    Record(on ? "SetSpinner on" : "SetSpinner off");
    spinner_ = on;
}

void RecordingWebView::SetBackKeyIgnored(bool ignored) {
    Record(ignored ? "SetBackKeyIgnored on" : "SetBackKeyIgnored off");
    backKeyIgnored_ = ignored;
}

void RecordingWebView::Load(const std::string& url) {
    Record("Load " + url);
    loads_.push_back(url);
    // The real engines stop a navigation to a message scheme before it loads,
    // whoever started it.
    const std::string scheme = SchemeOf(url);
    if (!scheme.empty() && std::find(schemes_.begin(), schemes_.end(), scheme) != schemes_.end()) {
        messages_.push_back(url);
        if (auto message = callbacks_.message) {
            message(url);
        }
        return;
    }
    url_ = url;
    loading_ = true;
    started_ = false;
}

void RecordingWebView::SetVisible(bool visible) {
    Record(visible ? "SetVisible on" : "SetVisible off");
    visible_ = visible;
}

void RecordingWebView::RunScript(
    const std::string& script,
    std::function<void(bool ok, const std::string& resultOrError)> done) {
    Record("RunScript " + script);
    scripts_.push_back(script);
    pending_.push_back({script, std::move(done)});
}

void RecordingWebView::GoBack() {
    Record("GoBack");
    ++backs_;
}

void RecordingWebView::Reload() {
    Record("Reload");
    ++reloads_;
    if (!url_.empty()) {
        loading_ = true;
        started_ = false;
    }
}

void RecordingWebView::ClearCache() {
    Record("ClearCache");
    ++cacheClears_;
}

std::string RecordingWebView::UserAgent() const {
    return marker_.empty() ? std::string(kBaseUserAgent)
                           : std::string(kBaseUserAgent) + " " + marker_;
}

bool RecordingWebView::HasCallbacks() const {
    return callbacks_.pageStarted || callbacks_.pageFinished || callbacks_.pageFailed ||
           callbacks_.message;
}

int RecordingWebView::FirstCall(const std::string& prefix) const {
    for (std::size_t i = 0; i < calls_.size(); ++i) {
        if (calls_[i].rfind(prefix, 0) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The callbacks are copied before they run: a callback may close the view's
// owner, which destroys this view.

void RecordingWebView::StartPage(const std::string& url) {
    if (!url.empty()) {
        url_ = url;
    }
    loading_ = true;
    started_ = true;
    if (auto started = callbacks_.pageStarted) {
        started(url_);
    }
}

void RecordingWebView::FinishPage(const std::string& url) {
    if (!url.empty()) {
        url_ = url;
    }
    const std::string at = url_;
    auto finished = callbacks_.pageFinished;
    if (!started_) {
        // StartPage may destroy this view through its callback.
        auto record = record_;
        auto started = callbacks_.pageStarted;
        started_ = true;
        if (started) {
            started(at);
        }
        if (std::find(record->live.begin(), record->live.end(), this) == record->live.end()) {
            return;
        }
    }
    loading_ = false;
    started_ = false;
    if (finished) {
        finished(at);
    }
}

void RecordingWebView::FailPage(const std::string& error, const std::string& url) {
    if (!url.empty()) {
        url_ = url;
    }
    loading_ = false;
    started_ = false;
    const std::string at = url_;
    if (auto failed = callbacks_.pageFailed) {
        failed(at, error);
    }
}

bool RecordingWebView::FollowLink(const std::string& url) {
    const std::string scheme = SchemeOf(url);
    if (!scheme.empty() && std::find(schemes_.begin(), schemes_.end(), scheme) != schemes_.end()) {
        messages_.push_back(url);
        if (auto message = callbacks_.message) {
            message(url);
        }
        return true;
    }
    url_ = url;
    loading_ = true;
    started_ = false;
    loads_.push_back(url);
    return false;
}

bool RecordingWebView::AnswerScript(bool ok, const std::string& resultOrError) {
    if (pending_.empty()) {
        return false;
    }
    PendingScript next = std::move(pending_.front());
    pending_.erase(pending_.begin());
    if (next.done) {
        next.done(ok, resultOrError);
    }
    return true;
}

// --- RecordingWebViewFactory ----------------------------------------------------

RecordingWebViewFactory::RecordingWebViewFactory()
    : record_(std::make_shared<RecordingWebViewRecord>()) {}

std::unique_ptr<WebView> RecordingWebViewFactory::Create() {
    ++record_->created;
    return std::make_unique<RecordingWebView>(record_, record_->created);
}

RecordingWebView* RecordingWebViewFactory::Newest() const {
    return record_->live.empty() ? nullptr : record_->live.back();
}

}  // namespace engine
