// A stand-in for the maker's transfer script on loopback (cpp-httplib), for
// the answers the real server never gives: a slow one, a connection cut in
// the middle of the body, a wrong-typed or an oversized document. It records
// every request body as it arrived (the URL-encoded form).
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_http.h"

namespace tarnhill_test {

class TransferStandIn {
  public:
    enum class Mode {
        Answer,  // `status` with `body`, after `delay`
        Cut,     // announces `body` in full, sends half of it and drops the connection
    };

    // `upstream` ("http://127.0.0.1:PORT/", the real server): every other
    // request (the launcher's start-up checks, the property check) is passed
    // on to it, so the game starts as it does against the real server.
    explicit TransferStandIn(const std::string& upstream = "") {
        http_.Server().Post("/appli/Tarnhill/TransferCheck.php", [this](const httplib::Request& req,
                                                                        httplib::Response& res) {
            std::unique_lock lock(mutex_);
            bodies_.push_back(req.body);
            if (delay_ > std::chrono::milliseconds(0)) {
                stopping_.wait_for(lock, delay_, [this] { return stopped_; });
            }
            res.status = status_;
            if (mode_ == Mode::Cut) {
                const std::string body = body_;
                res.set_content_provider(body.size(), "text/plain",
                                         [body](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (offset == 0) {
                                                 sink.write(body.data(), body.size() / 2);
                                                 return true;
                                             }
                                             return false;
                                         });
            } else {
                res.set_content(body_, "text/plain");
            }
        });
        if (!upstream.empty()) {
            const std::string authority = upstream.substr(0, upstream.find('/', 7));
            auto forward = [authority](const httplib::Request& req, httplib::Response& res) {
                httplib::Client client(authority);
                httplib::Headers headers;
                for (const auto& [name, value] : req.headers) {
                    if (name == "User-Agent" || name == "Referer") {
                        headers.emplace(name, value);
                    }
                }
                auto answer = req.method == "POST"
                                  ? client.Post(req.path, headers, req.body,
                                                req.get_header_value("Content-Type"))
                                  : client.Get(req.path, req.params, headers);
                if (!answer) {
                    res.status = 502;
                    return;
                }
                res.status = answer->status;
                res.set_content(answer->body, answer->get_header_value("Content-Type"));
            };
            http_.Server().Get(R"(/.*)", forward);
            http_.Server().Post(R"(/.*)", forward);
        }
        http_.Start();
    }
    ~TransferStandIn() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        stopping_.notify_all();
        http_.Stop();
    }
    TransferStandIn(const TransferStandIn&) = delete;
    TransferStandIn& operator=(const TransferStandIn&) = delete;

    void Answer(int status, std::string body, std::chrono::milliseconds delay = {},
                Mode mode = Mode::Answer) {
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = std::move(body);
        delay_ = delay;
        mode_ = mode;
    }
    std::string Base() const { return http_.Base(); }
    int Port() const { return http_.Port(); }
    std::vector<std::string> Bodies() {
        std::lock_guard lock(mutex_);
        return bodies_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    int status_ = 200;
    std::string body_ = "nothing";
    std::chrono::milliseconds delay_{0};
    Mode mode_ = Mode::Answer;
    std::vector<std::string> bodies_;
    LoopbackHttp http_;
};

}  // namespace tarnhill_test
