// The game's HTTP client. Transfers run on libcurl's multi interface and are
// advanced once per frame on the main thread by the client's frame service, so
// completion callbacks and routines that wait on a call always resume on the
// main thread, between frames' hooks, never inside a transport thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/frame_service.h"

namespace engine {

// What one request produced. `ok` is true only for a completed transfer with a
// 2xx status. For an HTTP error status `error` carries the status line (e.g.
// "HTTP/1.1 404 Not Found"); for a transport failure (refused, time-out, bad
// URL) `status` is 0 and `error` carries libcurl's text.
struct HttpResult {
    bool ok = false;
    long status = 0;
    std::string body;
    std::string error;
};

struct HttpOptions {
    // One extra request header; ignored while the name is empty.
    std::string headerName;
    std::string headerValue;
    // Whole-transfer limit in seconds; 0 or less means no limit.
    double timeoutSeconds = 0.0;
};

using HttpFormFields = std::vector<std::pair<std::string, std::string>>;

class HttpClient;

// One request in flight or finished. Shared between the client (which owns the
// transfer until it ends) and whoever waits for it; dropping every outside
// reference does not cancel the request, so a fire-and-forget POST still goes out.
class HttpCall {
  public:
    using Callback = std::function<void(const HttpResult&)>;

    bool Done() const { return done_; }
    // Valid once Done(); before that it reads as an empty, not-ok result.
    const HttpResult& Result() const { return result_; }

    // Called once on the main thread when the call completes; if it already has,
    // the callback runs at once. A later call replaces an earlier pending one.
    void OnDone(Callback callback);

    // Stops the transfer; the call completes with ok=false and error "cancelled"
    // at the next pump.
    void Cancel();
    bool Cancelled() const { return cancelRequested_; }

    const std::string& Url() const { return url_; }

  private:
    friend class HttpClient;
    explicit HttpCall(std::string url) : url_(std::move(url)) {}
    void Finish(HttpResult result);

    std::string url_;
    HttpResult result_;
    bool done_ = false;
    bool cancelRequested_ = false;
    Callback callback_;
};

// The one client of the game. Create it once (the host does) before requests are
// made; Instance() returns it. It is a frame service: BeginFrame pumps the
// transfers at the start of every frame. Tools and tests without a frame loop
// pass registerService = false and call Pump() or Wait() themselves.
class HttpClient : public FrameService {
  public:
    explicit HttpClient(bool registerService = true);
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The live instance, or null if none exists.
    static HttpClient* Instance();

    std::shared_ptr<HttpCall> Get(const std::string& url, const HttpOptions& options = {});
    // Sends fields URL-encoded as application/x-www-form-urlencoded, in the order given.
    std::shared_ptr<HttpCall> PostForm(const std::string& url, const HttpFormFields& fields,
                                       const HttpOptions& options = {});

    // Advances every transfer without blocking and completes the finished ones.
    // Never throws: a failure in a callback is logged and the pump goes on.
    void Pump();
    void BeginFrame(double dt) override;

    // Pumps (waiting on the sockets up to `maxWaitSeconds` each round) until
    // `call` is done or `limitSeconds` pass. For tools and tests that have no
    // frame loop. Returns call->Done().
    bool Wait(const std::shared_ptr<HttpCall>& call, double limitSeconds = 30.0);

    std::size_t ActiveCount() const;

    // "a=1&b=x%20y" for the given fields, in order.
    static std::string EncodeForm(const HttpFormFields& fields);

  private:
    struct Impl;
    std::shared_ptr<HttpCall> Start(const std::string& url, const HttpOptions& options,
                                    const std::string* postBody);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
