/*
 * Runs HTTP requests on one libcurl multi handle without blocking the frame. Get and PostForm go
 * through Start, which sets up an easy handle, adds it to the multi handle and files it in the
 * transfers table beside the HttpCall the caller receives. Pump, reached from BeginFrame or Wait,
 * moves the sockets along, turns finished transfers into an HttpResult and hands that to
 * HttpCall::Finish, which runs the callback. A transfer leaves the table before its call is
 * finished, so a callback may start new requests.
 */
#include "platform/system/http.h"

#include <curl/curl.h>

#include <chrono>
#include <exception>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/system/log.h"

namespace engine {

namespace {

HttpClient* gInstance = nullptr;

// libcurl's global setup has to come before curl_multi_init, so the constructor calls this first;
// the flag makes later clients skip it.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// "HTTP/1.1 404 Not Found\r\n" loses its line end, and an HTTP/2 line such as "HTTP/2 404 \r\n",
// which has no reason text, also loses the space.
std::string TrimLine(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

}  // namespace

// ---------------------------------------------------------------------------

void HttpCall::OnDone(Callback callback) {
    // A finished call runs the callback inside OnDone and does not store it, so callers must be
    // ready for it to run before OnDone returns.
    if (done_) {
        if (callback) {
            callback(result_);
        }
        return;
    }
    callback_ = std::move(callback);
}

// Only sets a flag, so the callback never runs inside Cancel. Pump looks for the flag in the
// transfers table, which a finished call has already left, so a late cancel does not alter its
// result.
void HttpCall::Cancel() {
    cancelRequested_ = true;
}

void HttpCall::Finish(HttpResult result) {
    // The first result stands; a second Finish neither overwrites it nor runs a callback again.
    if (done_) {
        return;
    }
    result_ = std::move(result);
    done_ = true;
    // The result and done_ are set before this, so the callback sees a finished call. Moving the
    // callback out also releases what it captured once it returns, even a shared_ptr to this same
    // call, which would otherwise keep the call alive.
    Callback callback = std::move(callback_);
    callback_ = nullptr;
    if (callback) {
        try {
            callback(result_);
        } catch (const std::exception& e) {
            LogError(std::string("Error: HTTP callback for ") + url_ + " threw: " + e.what());
        } catch (...) {
            LogError("Error: HTTP callback for " + url_ + " threw");
        }
    }
}

// ---------------------------------------------------------------------------

struct HttpClient::Impl {
    // Held through a unique_ptr because libcurl keeps raw pointers to the struct and its
    // errorText; the address must not change while the table grows.
    struct Transfer {
        std::shared_ptr<HttpCall> call;
        std::string body;
        std::string statusLine;
        // libcurl uses this list without copying it, so it has to last as long as the transfer;
        // Remove frees it.
        curl_slist* headers = nullptr;
        char errorText[CURL_ERROR_SIZE] = {};
    };

    CURLM* multi = nullptr;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers;
    bool registered = false;

    // May run many times for one response, hence the append. Returning any other number than the
    // bytes given makes libcurl abort the transfer.
    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        t->body.append(data, size * count);
        return size * count;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::string_view line(data, size * count);
        // Keep the last status line: after a redirect or a 100 Continue the
        // final response's line is the one that matters.
        if (line.starts_with("HTTP/")) {
            t->statusLine = TrimLine(std::string(line));
        }
        return size * count;
    }

    // Detaches the easy handle before destroying it, and erases the Transfer last because the
    // handle points into it. Callers that still need the HttpCall must copy its shared_ptr first,
    // since the table's reference goes with the Transfer.
    void Remove(CURL* easy) {
        auto it = transfers.find(easy);
        curl_multi_remove_handle(multi, easy);
        if (it != transfers.end()) {
            curl_slist_free_all(it->second->headers);
        }
        curl_easy_cleanup(easy);
        if (it != transfers.end()) {
            transfers.erase(it);
        }
    }
};

HttpClient::HttpClient(bool registerService) : impl_(std::make_unique<Impl>()) {
    InitCurlOnce();
    impl_->multi = curl_multi_init();
    if (gInstance != nullptr) {
        LogWarning("HttpClient: a second client replaces the first as the instance");
    }
    gInstance = this;
    if (registerService) {
        RegisterFrameService(this);
        impl_->registered = true;
    }
}

HttpClient::~HttpClient() {
    if (impl_->registered) {
        UnregisterFrameService(this);
    }
    // Calls still in flight end without their callbacks: whatever they would
    // reach is being torn down with the client.
    while (!impl_->transfers.empty()) {
        // Remove erases the entry, so the loop takes a fresh begin() each round instead of
        // advancing an iterator.
        auto it = impl_->transfers.begin();
        std::shared_ptr<HttpCall> call = it->second->call;
        call->callback_ = nullptr;
        impl_->Remove(it->first);
        call->Finish(HttpResult{false, 0, {}, "cancelled"});
    }
    curl_multi_cleanup(impl_->multi);
    // A newer client may have taken over as the instance; it must stay in place when the older one
    // dies.
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

HttpClient* HttpClient::Instance() {
    return gInstance;
}

std::shared_ptr<HttpCall> HttpClient::Get(const std::string& url, const HttpOptions& options) {
    return Start(url, options, nullptr);
}

std::shared_ptr<HttpCall> HttpClient::PostForm(const std::string& url, const HttpFormFields& fields,
                                               const HttpOptions& options) {
    const std::string body = EncodeForm(fields);
    // Even with no fields the pointer is not null, so the request is still a POST, with an empty
    // body. Start has libcurl copy the text, so the local string may end here.
    return Start(url, options, &body);
}

// The fields ("a", "1") and ("b", "x y") give "a=1&b=x+y". Names and values are encoded alike, so
// an "&" or "=" inside them cannot be taken for a separator.
std::string HttpClient::EncodeForm(const HttpFormFields& fields) {
    // Unreserved characters stay, a space becomes "+", everything else is %XX,
    // which is what form decoders on every server expect.
    static const char* kHex = "0123456789ABCDEF";
    auto encode = [](std::string& out, const std::string& text) {
        // Bytes are read as unsigned so that those from 0x80 up give valid table indexes: 0xC3
        // becomes "%C3" from indexes 12 and 3.
        for (const unsigned char c : text) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_' || c == '.' || c == '~') {
                out.push_back(static_cast<char>(c));
            } else if (c == ' ') {
                out.push_back('+');
            } else {
                out.push_back('%');
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 15]);
            }
        }
    };
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) {
            out.push_back('&');
        }
        encode(out, name);
        out.push_back('=');
        encode(out, value);
    }
    return out;
}

std::shared_ptr<HttpCall> HttpClient::Start(const std::string& url, const HttpOptions& options,
                                            const std::string* postBody) {
    std::shared_ptr<HttpCall> call(new HttpCall(url));
    // A request that cannot start still returns a call, already finished with the reason, so
    // callers need no null check and a later OnDone fires at once.
    auto fail = [&](const std::string& text) {
        LogWarning("Failed: HTTP request to " + url + ": " + text);
        call->Finish(HttpResult{false, 0, {}, text});
        return call;
    };
    // A line break in a header would let the value start a header of its own.
    if (HasLineBreak(options.headerName) || HasLineBreak(options.headerValue) ||
        options.headerName.find(':') != std::string::npos) {
        // A colon in the name would end it early and push the rest into the value.
        return fail("invalid request header");
    }
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        return fail("out of transfer handles");
    }
    auto transfer = std::make_unique<Impl::Transfer>();
    transfer->call = call;
    Impl::Transfer* t = transfer.get();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, t);
    // The added 0.5 rounds to the nearest millisecond instead of cutting off: 2.5 s gives 2500.5,
    // stored as 2500.
    if (options.timeoutSeconds > 0.0) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(options.timeoutSeconds * 1000.0 + 0.5));
    }
    if (!options.headerName.empty()) {
        const std::string line = options.headerName + ": " + options.headerValue;
        t->headers = curl_slist_append(t->headers, line.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
    }
    if (postBody != nullptr) {
        // The size must be set before COPYPOSTFIELDS, which copies that many bytes at once;
        // without it libcurl would stop at the first zero byte.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(postBody->size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, postBody->c_str());
    }
    // The handle is not in the table yet, so a failure here frees the list and handle directly
    // instead of through Remove.
    if (curl_multi_add_handle(impl_->multi, easy) != CURLM_OK) {
        curl_slist_free_all(t->headers);
        curl_easy_cleanup(easy);
        return fail("could not start the transfer");
    }
    impl_->transfers.emplace(easy, std::move(transfer));
    return call;
}

void HttpClient::BeginFrame(double /*dt*/) {
    Pump();
}

void HttpClient::Pump() {
    try {
        // Cancelled calls end first, so they never report a late success. They
        // are listed before any is finished: a callback may start a new call,
        // and adding to the table while walking it would skip some.
        std::vector<CURL*> cancelled;
        for (const auto& [easy, transfer] : impl_->transfers) {
            if (transfer->call->Cancelled()) {
                cancelled.push_back(easy);
            }
        }
        for (CURL* easy : cancelled) {
            // Looked up again because a callback run earlier in this loop may have changed the
            // table.
            auto it = impl_->transfers.find(easy);
            if (it == impl_->transfers.end()) {
                continue;
            }
            std::shared_ptr<HttpCall> call = it->second->call;
            impl_->Remove(easy);
            call->Finish(HttpResult{false, 0, {}, "cancelled"});
        }
        int running = 0;
        curl_multi_perform(impl_->multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) {
                continue;
            }
            // The message belongs to libcurl and becomes invalid once its handle is removed, so
            // handle and code are copied out first.
            CURL* easy = msg->easy_handle;
            const CURLcode code = msg->data.result;
            auto it = impl_->transfers.find(easy);
            if (it == impl_->transfers.end()) {
                curl_multi_remove_handle(impl_->multi, easy);
                curl_easy_cleanup(easy);
                continue;
            }
            Impl::Transfer& t = *it->second;
            HttpResult result;
            if (code == CURLE_OK) {
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
                result.ok = result.status >= 200 && result.status < 300;
                // The body is kept for error statuses too, so callers can read what the server
                // sent with a 404.
                result.body = std::move(t.body);
                if (!result.ok) {
                    result.error = t.statusLine.empty()
                                       ? "HTTP status " + std::to_string(result.status)
                                       : t.statusLine;
                }
            } else {
                // The buffer holds the more specific text when libcurl filled it; otherwise the
                // code's general description is used. Status stays 0 and any partial body is
                // dropped.
                result.error = t.errorText[0] != '\0' ? std::string(t.errorText)
                                                      : std::string(curl_easy_strerror(code));
            }
            std::shared_ptr<HttpCall> call = t.call;
            impl_->Remove(easy);
            call->Finish(std::move(result));
        }
    } catch (const std::exception& e) {
        LogError(std::string("Error: HTTP pump: ") + e.what());
    } catch (...) {
        LogError("Error: HTTP pump failed");
    }
}

bool HttpClient::Wait(const std::shared_ptr<HttpCall>& call, double limitSeconds) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(limitSeconds));
    // Pumping before the loop gives even a zero limit one round.
    Pump();
    while (!call->Done() && std::chrono::steady_clock::now() < until) {
        int fds = 0;
        // Returns early on socket activity; otherwise the 20 ms cap brings the loop back to check
        // the deadline. A call that outlasts the limit is not cancelled and can finish in a later
        // pump.
        curl_multi_poll(impl_->multi, nullptr, 0, 20, &fds);
        Pump();
    }
    return call->Done();
}

// Cancelled calls still count until the next pump removes them.
std::size_t HttpClient::ActiveCount() const {
    return impl_->transfers.size();
}

}  // namespace engine
