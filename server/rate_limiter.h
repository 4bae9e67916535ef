#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace srv {

// A token bucket per client: `burst` requests at once, then `perMinute` a minute.
// Loads are limited this way so that transfer IDs cannot be found by trying them
// one after another. The buckets live in this process; with several instances the
// proxy in front should limit as well.
class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    // perMinute 0 turns the limit off.
    RateLimiter(double perMinute, double burst) : perMinute_(perMinute), burst_(burst) {}

    bool Enabled() const { return perMinute_ > 0; }

    // True when the client may go ahead; takes one token.
    bool Allow(const std::string& client) { return Allow(client, Clock::now()); }
    bool Allow(const std::string& client, Clock::time_point now);

    // Seconds until the client's next token.
    int RetryAfterSeconds(const std::string& client, Clock::time_point now);

    size_t TrackedClients();

  private:
    struct Bucket {
        double tokens;
        Clock::time_point updated;
    };
    void Refill(Bucket& bucket, Clock::time_point now) const;
    void Sweep(Clock::time_point now);

    const double perMinute_;
    const double burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    size_t callsSinceSweep_ = 0;
};

}  // namespace srv
