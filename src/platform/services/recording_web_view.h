// A web view that loads nothing: it keeps, in memory, everything the game
// asked of it (addresses loaded, frames, spinner, visibility, scripts, the
// back-key setting, message schemes, the user agent marker) and lets a test
// play the page's part: a page that started, finished or failed, a link the
// page followed, the answer to a script. For scene tests that need the view's
// behaviour but no page.
//
//   auto factory = std::make_unique<engine::RecordingWebViewFactory>();
//   auto* views = factory.get();
//   engine::WebViewFactory::SetActive(std::move(factory));
//   ... the game opens a view ...
//   engine::RecordingWebView* view = views->Newest();
//   view->FinishPage();                  // pageStarted, then pageFinished
//   view->AnswerScript(true, "Help");    // the oldest script waiting
//
// The factory counts the views it made and those destroyed since; a view
// destroyed after its factory was replaced is still counted, by the record
// both share.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/web_view.h"

namespace engine {

class RecordingWebView;

// What a factory and its views share, so that either may go first.
struct RecordingWebViewRecord {
    std::vector<RecordingWebView*> live;
    int created = 0;
    int destroyed = 0;
};

class RecordingWebView final : public WebView {
  public:
    // The engine part of the user agent; the marker follows it.
    static constexpr const char* kBaseUserAgent =
        "Mozilla/5.0 (X11; Linux x86_64) RecordingWebView";

    struct PendingScript {
        std::string script;
        std::function<void(bool ok, const std::string& resultOrError)> done;
    };

    RecordingWebView(std::shared_ptr<RecordingWebViewRecord> record, int serial);
    ~RecordingWebView() override;
    RecordingWebView(const RecordingWebView&) = delete;
    RecordingWebView& operator=(const RecordingWebView&) = delete;

    // --- WebView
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
    bool Loading() const override { return loading_; }
    std::string Url() const override { return url_; }
    std::string UserAgent() const override;

    // --- the page's part, played by the test (each runs the callback set, if any)
    // The main frame began loading `url` (empty: the address loaded last).
    void StartPage(const std::string& url = "");
    // The main frame finished: pageStarted first when the load had not
    // started yet, then pageFinished.
    void FinishPage(const std::string& url = "");
    void FailPage(const std::string& error, const std::string& url = "");
    // The page followed a link to `url`: a message when its scheme is one of
    // the message schemes (nothing is loaded), else a load as by Load.
    // True when it was a message.
    bool FollowLink(const std::string& url);
    // Answers the oldest script still waiting; false when none waits.
    bool AnswerScript(bool ok, const std::string& resultOrError);

    // --- what was asked, in order
    int Serial() const { return serial_; }  // 1 for the factory's first view
    const std::vector<std::string>& Calls() const { return calls_; }  // "Load http://...", ...
    const std::vector<std::string>& Loads() const { return loads_; }
    const std::vector<ScreenRect>& Frames() const { return frames_; }
    const std::vector<std::string>& Scripts() const { return scripts_; }
    const std::vector<std::string>& Messages() const { return messages_; }
    const std::vector<std::string>& Schemes() const { return schemes_; }
    const std::string& Marker() const { return marker_; }
    bool Spinner() const { return spinner_; }
    bool BackKeyIgnored() const { return backKeyIgnored_; }
    bool HasCallbacks() const;
    std::size_t ScriptsWaiting() const { return pending_.size(); }
    int BackCount() const { return backs_; }
    int ReloadCount() const { return reloads_; }
    int CacheClears() const { return cacheClears_; }
    // Calls() index of the first call that starts with `prefix`, or -1.
    int FirstCall(const std::string& prefix) const;

  private:
    void Record(std::string call) { calls_.push_back(std::move(call)); }

    std::shared_ptr<RecordingWebViewRecord> record_;
    int serial_;
    WebViewCallbacks callbacks_;
    std::vector<std::string> schemes_;
    std::string marker_;
    ScreenRect frame_;
    bool spinner_ = false;
    bool backKeyIgnored_ = false;
    bool visible_ = false;
    bool loading_ = false;
    bool started_ = false;  // pageStarted was reported for the load in progress
    std::string url_;
    int backs_ = 0;
    int reloads_ = 0;
    int cacheClears_ = 0;
    std::vector<std::string> calls_;
    std::vector<std::string> loads_;
    std::vector<ScreenRect> frames_;
    std::vector<std::string> scripts_;
    std::vector<std::string> messages_;
    std::vector<PendingScript> pending_;
};

class RecordingWebViewFactory final : public WebViewFactory {
  public:
    RecordingWebViewFactory();

    std::unique_ptr<WebView> Create() override;
    std::string Kind() const override { return "recording"; }

    // Views made and not yet destroyed, oldest first.
    const std::vector<RecordingWebView*>& Live() const { return record_->live; }
    // The newest live view, or null.
    RecordingWebView* Newest() const;
    int Created() const { return record_->created; }
    int Destroyed() const { return record_->destroyed; }

  private:
    std::shared_ptr<RecordingWebViewRecord> record_;
};

// "x,y widthxheight", for calls and test messages.
std::string Describe(const ScreenRect& rect);

}  // namespace engine
