#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace srv {

// Database connections shared by the request threads. A connection is used by one
// thread at a time; up to `limit` are opened lazily, and callers wait for one to be
// returned beyond that.
template <typename Connection>
class ConnectionPool {
  public:
    using Opener = std::function<std::unique_ptr<Connection>()>;

    ConnectionPool(size_t limit, Opener opener) : limit_(limit), opener_(std::move(opener)) {}

    class Lease {
      public:
        Lease(ConnectionPool* pool, std::unique_ptr<Connection> connection)
            : pool_(pool), connection_(std::move(connection)) {}
        Lease(Lease&& other) noexcept = default;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() {
            if (connection_) {
                pool_->Return(std::move(connection_));
            }
        }
        Connection* operator->() const { return connection_.get(); }
        Connection& operator*() const { return *connection_; }
        // A connection found broken is not handed out again.
        void Discard() {
            connection_.reset();
            pool_->Forget();
        }

      private:
        ConnectionPool* pool_;
        std::unique_ptr<Connection> connection_;
    };

    Lease Acquire() {
        std::unique_lock lock(mutex_);
        available_.wait(lock, [&] { return !idle_.empty() || opened_ < limit_; });
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return Lease(this, std::move(connection));
        }
        ++opened_;
        lock.unlock();
        try {
            return Lease(this, opener_());
        } catch (...) {
            Forget();
            throw;
        }
    }

    // Runs `visit(Connection&)` on each connection nobody holds, under the
    // pool's lock: none of them is handed out meanwhile.
    template <typename Visit>
    void ForEachIdle(Visit&& visit) {
        std::lock_guard lock(mutex_);
        for (auto& connection : idle_) {
            visit(*connection);
        }
    }

  private:
    void Return(std::unique_ptr<Connection> connection) {
        {
            std::lock_guard lock(mutex_);
            idle_.push_back(std::move(connection));
        }
        available_.notify_one();
    }
    void Forget() {
        {
            std::lock_guard lock(mutex_);
            --opened_;
        }
        available_.notify_one();
    }

    const size_t limit_;
    Opener opener_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<Connection>> idle_;
    size_t opened_ = 0;
};

}  // namespace srv
