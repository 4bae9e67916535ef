#pragma once

#include <atomic>
#include <cstdint>

#include "server/http/http_message.h"

namespace srv {

class Store;

// House ads under /ads/v1, standing in for the ad networks on the desktop:
//   GET  /ads/v1/serve?network=N&kind=K&unit=U[&app=BUNDLE][&os=OS]
//        an ad for the unit, or the failure the operator set (JSON)
//   GET  /ads/v1/creative/ID      the creative's bytes, with its type
//   POST /ads/v1/event            form network, kind, unit, event
//        (impression, click, complete): counted per unit, answers "ok"
// The operator's fill setting (tarnhill-server admin ads fill ...) decides,
// per network and kind, whether a request fills, fails with a message, and
// how long the answer waits, so that every fall-back of the game's ad code
// can be made to happen.
class AdService {
  public:
    explicit AdService(Store& store) : store_(store) {}

    void Register(http::Router& router);

    // The longest wait an operator may set before an answer.
    static constexpr int64_t kMaxDelayMs = 30000;

  private:
    void Serve(const http::Request& request, http::Response& response);
    void Creative(const http::Request& request, http::Response& response);
    void Event(const http::Request& request, http::Response& response);

    Store& store_;
    // Which creative the next fill shows; the house ads take turns.
    std::atomic<uint64_t> turn_{0};
};

}  // namespace srv
