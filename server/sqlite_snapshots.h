// Reads that share a snapshot. Every SQLite read transaction begins and ends
// with locks on the database and its log that all connections of the process
// take in turn (a mutex and an fcntl lock apiece); for a lookup by key that is
// most of its cost, and under load the threads queue on it. A connection here
// keeps its read transaction open across reads instead, for as long as the
// snapshot is as good as a fresh one:
//  - no write of this process committed since it began (the store counts its
//    commits, so a load after a save's answer always sees the save);
//  - it is younger than the age limit, which bounds how late a write of another
//    process (the operator's tool) shows;
//  - the log is not waiting for a checkpoint, which an open snapshot would hold
//    back: then every read has a transaction of its own, as without this class.
// A snapshot given back and left unused is ended soon after the age limit, so
// an idle server holds none.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "server/connection_pool.h"
#include "server/sqlite_connection.h"

namespace srv {

class SqliteSnapshots {
  public:
    using Clock = std::chrono::steady_clock;
    using Opener = std::function<std::unique_ptr<SqliteConnection>()>;

    // `commits` counts the commits of this process; `checkpointDue` is set
    // while the log waits for a checkpoint.
    SqliteSnapshots(size_t limit, Opener opener, const std::atomic<uint64_t>& commits,
                    const std::atomic<bool>& checkpointDue,
                    Clock::duration maxAge = std::chrono::milliseconds(20))
        : pool_(limit,
                [opener = std::move(opener)] {
                    auto held = std::make_unique<Held>();
                    held->connection = opener();
                    return held;
                }),
          commits_(commits),
          checkpointDue_(checkpointDue),
          maxAge_(maxAge),
          reaper_([this] { Reap(); }) {}

    ~SqliteSnapshots() {
        {
            std::lock_guard lock(reaperMutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        reaper_.join();
    }
    SqliteSnapshots(const SqliteSnapshots&) = delete;
    SqliteSnapshots& operator=(const SqliteSnapshots&) = delete;

    // Runs `work(SqliteConnection&)` inside a current snapshot (or, while a
    // checkpoint is due, in a transaction of its own).
    template <typename Work>
    void Read(Work&& work) {
        bool open = false;
        {
            auto held = pool_.Acquire();
            try {
                Refresh(*held);
                work(*held->connection);
            } catch (...) {
                End(*held);
                throw;
            }
            open = held->open;
        }
        // Only a reaper asleep for want of snapshots needs the news; one
        // already counting down looks at them all when it wakes.
        if (open && reaperAsleep_.load()) {
            std::lock_guard lock(reaperMutex_);
            wake_.notify_one();
        }
    }

    // Ends the snapshots nobody is using: the log's checkpoint is about to
    // run and must not be held back by them.
    void EndIdle() {
        pool_.ForEachIdle([](Held& held) { End(held); });
    }

  private:
    struct Held {
        std::unique_ptr<SqliteConnection> connection;
        bool open = false;
        uint64_t commits = 0;
        Clock::time_point began;
    };

    void Refresh(Held& held) {
        const bool due = checkpointDue_.load(std::memory_order_acquire);
        // Read before the snapshot begins: a commit counted after this point
        // may or may not be in the snapshot, and the next read looks again.
        const uint64_t commits = commits_.load(std::memory_order_acquire);
        if (held.open && (due || commits != held.commits || Clock::now() - held.began >= maxAge_)) {
            End(held);
        }
        if (held.open || due) {
            return;
        }
        // A deferred BEGIN takes the snapshot at the first read that follows.
        Query(*held.connection, "BEGIN").Run();
        held.open = true;
        held.commits = commits;
        held.began = Clock::now();
    }

    static void End(Held& held) {
        if (held.open) {
            held.open = false;
            // A read transaction has nothing to lose; ROLLBACK also ends one
            // that a failed statement left behind.
            sqlite3_exec(held.connection->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }

    bool AnyIdleOpen() {
        bool any = false;
        pool_.ForEachIdle([&](const Held& held) { any = any || held.open; });
        return any;
    }

    // Ends snapshots left unused for the age limit. Asleep, it is flagged
    // before it looks, so a snapshot given back meanwhile is either seen or
    // wakes it.
    void Reap() {
        std::unique_lock lock(reaperMutex_);
        while (!stopping_) {
            reaperAsleep_.store(true);
            wake_.wait(lock, [&] { return stopping_ || AnyIdleOpen(); });
            reaperAsleep_.store(false);
            if (stopping_) {
                break;
            }
            wake_.wait_for(lock, maxAge_, [&] { return stopping_; });
            const auto now = Clock::now();
            pool_.ForEachIdle([&](Held& held) {
                if (held.open && now - held.began >= maxAge_) {
                    End(held);
                }
            });
        }
    }

    ConnectionPool<Held> pool_;
    const std::atomic<uint64_t>& commits_;
    const std::atomic<bool>& checkpointDue_;
    const Clock::duration maxAge_;
    std::mutex reaperMutex_;
    std::condition_variable wake_;
    std::atomic<bool> reaperAsleep_{false};
    bool stopping_ = false;
    std::thread reaper_;  // last: it starts once everything above is ready
};

}  // namespace srv
