// A loopback stand-in for the point service, answering the game's requests
// to "mysql/post_zelvodata_v2.php" as the service's protocol words them:
// "Complete" gives "true" or the action count, "Yet" the points not yet
// collected (an empty answer for none), "Action" the new count or "complete"
// once the mission's count is reached. Every request is recorded with its raw
// body and its referer, so a test can check field order and headers. A test
// may force the next answers of a mode (an "Error" text, a broken number) and
// hold answers back. Its few portal pages send the portal's messages.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_http.h"

namespace points_test {

struct PointRequest {
    std::string body;     // as sent: "mode=Complete&AppSecret=..."
    std::string referer;  // the "referer" header
    std::map<std::string, std::string> fields;
    std::string Field(const std::string& name) const {
        const auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    }
};

class PointStandIn {
  public:
    // Actions that complete a mission, by mission secret (default 1).
    std::map<std::string, int> target;

    PointStandIn() {
        http_.Server().Post(
            "/mysql/post_zelvodata_v2.php",
            [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); });
        // The portal's pages: the entry page offers a sign-in, whose
        // completion page hands the player's data to the game by navigating
        // to the message scheme; the other links send the other messages.
        http_.Server().Get("/login_check.php",
                           [](const httplib::Request& req, httplib::Response& res) {
                               res.set_content(
                                   "<html><head><title>Sign in</title></head><body>"
                                   "<p id='token'>" +
                                       req.get_param_value("Token") +
                                       "</p>"
                                       "<a id='signin' href='login_complete.php?user=u5'>in</a>"
                                       "<a id='store' href='appid://424242'>store</a>"
                                       "<a id='video' href='tarnhill://videoPlay'>video</a>"
                                       "<a id='logout' href='tarnhill://logout'>out</a>"
                                       "</body></html>",
                                   "text/html");
                           });
        http_.Server().Get("/login_complete.php",
                           [](const httplib::Request& req, httplib::Response& res) {
                               res.set_content(
                                   "<html><head><title>Signed in</title></head><body>"
                                   "<script>location.href='tarnhill://userdata?token=portal-"
                                   "token-1&userid=" +
                                       req.get_param_value("user") + "';</script></body></html>",
                                   "text/html");
                           });
        http_.Server().Get(
            "/mission_get.php", [](const httplib::Request& req, httplib::Response& res) {
                res.set_content("<html><head><title>Video " + req.get_param_value("VideoResult") +
                                    "</title></head><body></body></html>",
                                "text/html");
            });
        http_.Start();
    }
    ~PointStandIn() {
        Release();
        http_.Stop();
    }

    std::string Base() const { return http_.Base(); }
    httplib::Server& Server() { return http_.Server(); }

    // Player state, by user id.
    void SetPoints(const std::string& user, int points) {
        std::lock_guard<std::mutex> lock(mutex_);
        points_[user] = points;
    }
    void SetCount(const std::string& user, const std::string& mission, int count) {
        std::lock_guard<std::mutex> lock(mutex_);
        counts_[user + "/" + mission] = count;
    }
    void SetComplete(const std::string& user, const std::string& mission, bool complete) {
        std::lock_guard<std::mutex> lock(mutex_);
        complete_[user + "/" + mission] = complete;
    }
    // The next answer of `mode`, instead of the model's.
    void ForceNext(const std::string& mode, const std::string& answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        forced_[mode].push_back(answer);
    }
    // While held, answers wait until Release.
    void Hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
        }
        wake_.notify_all();
    }

    std::vector<PointRequest> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    std::vector<PointRequest> Requests(const std::string& mode) const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<PointRequest> out;
        for (const PointRequest& r : requests_) {
            if (r.Field("mode") == mode) {
                out.push_back(r);
            }
        }
        return out;
    }
    std::size_t Count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_.size();
    }
    std::size_t Answered() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return answered_;
    }

  private:
    void Answer(const httplib::Request& req, httplib::Response& res) {
        PointRequest request;
        request.body = req.body;
        request.referer = req.get_header_value("referer");
        httplib::Params params;
        httplib::detail::parse_query_text(req.body, params);
        for (const auto& [name, value] : params) {
            request.fields.try_emplace(name, value);
        }
        std::unique_lock<std::mutex> lock(mutex_);
        requests_.push_back(request);
        wake_.wait(lock, [this] { return !held_; });
        const std::string mode = request.Field("mode");
        std::string answer;
        if (auto forced = forced_.find(mode); forced != forced_.end() && !forced->second.empty()) {
            answer = forced->second.front();
            forced->second.erase(forced->second.begin());
        } else {
            const std::string user = request.Field("UserId");
            const std::string key = user + "/" + request.Field("MissionSecret");
            if (mode == "Complete") {
                answer = complete_[key] ? "true" : std::to_string(counts_[key]);
            } else if (mode == "Yet") {
                const int points = points_[user];
                answer = points == 0 ? "" : std::to_string(points);
            } else if (mode == "Action") {
                const int need = target.count(request.Field("MissionSecret"))
                                     ? target[request.Field("MissionSecret")]
                                     : 1;
                if (complete_[key]) {
                    answer = "Error: already complete";
                } else {
                    counts_[key] += 1;
                    if (counts_[key] >= need) {
                        complete_[key] = true;
                        points_[user] += 10;
                        answer = "complete";
                    } else {
                        answer = std::to_string(counts_[key]);
                    }
                }
            } else {
                answer = "Error: unknown mode";
            }
        }
        ++answered_;
        res.set_content(answer, "text/plain");
    }

    tarnhill_test::LoopbackHttp http_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool held_ = false;
    std::vector<PointRequest> requests_;
    std::size_t answered_ = 0;
    std::map<std::string, int> points_;
    std::map<std::string, int> counts_;
    std::map<std::string, bool> complete_;
    std::map<std::string, std::vector<std::string>> forced_;
};

}  // namespace points_test
