#include "server/rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace srv {

void RateLimiter::Refill(Bucket& bucket, Clock::time_point now) const {
    const double seconds = std::chrono::duration<double>(now - bucket.updated).count();
    if (seconds > 0) {
        bucket.tokens = std::min(burst_, bucket.tokens + seconds * perMinute_ / 60.0);
        bucket.updated = now;
    }
}

void RateLimiter::Sweep(Clock::time_point now) {
    // A full bucket says nothing that a new one would not, so it can go; this keeps
    // memory bounded by the clients seen within one refill time.
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        Refill(it->second, now);
        if (it->second.tokens >= burst_) {
            it = buckets_.erase(it);
        } else {
            ++it;
        }
    }
}

bool RateLimiter::Allow(const std::string& client, Clock::time_point now) {
    if (!Enabled()) {
        return true;
    }
    std::lock_guard lock(mutex_);
    if (++callsSinceSweep_ >= 4096) {
        callsSinceSweep_ = 0;
        Sweep(now);
    }
    auto [it, inserted] = buckets_.try_emplace(client, Bucket{burst_, now});
    Bucket& bucket = it->second;
    if (!inserted) {
        Refill(bucket, now);
    }
    if (bucket.tokens < 1.0) {
        return false;
    }
    bucket.tokens -= 1.0;
    return true;
}

int RateLimiter::RetryAfterSeconds(const std::string& client, Clock::time_point now) {
    if (!Enabled()) {
        return 0;
    }
    std::lock_guard lock(mutex_);
    auto it = buckets_.find(client);
    if (it == buckets_.end()) {
        return 0;
    }
    Refill(it->second, now);
    const double missing = std::max(0.0, 1.0 - it->second.tokens);
    // A rate near zero means a wait beyond any int; a client told a day asks again
    // then and is told again.
    constexpr double kMaxRetrySeconds = 86400;
    return static_cast<int>(std::min(kMaxRetrySeconds, std::ceil(missing * 60.0 / perMinute_)));
}

size_t RateLimiter::TrackedClients() {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

}  // namespace srv
