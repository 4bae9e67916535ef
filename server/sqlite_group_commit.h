// Group commit of SQLite writes: SQLite has one writer at a time, and each
// commit waits for the disk (synchronous=FULL, so an acknowledged write
// survives a power cut). Writers that arrive while a commit is under way queue
// up; the next one to go runs the whole queue in one transaction, each write in
// a savepoint of its own so that one failing undoes only itself, and every
// writer returns once that transaction has committed. Under load many writes
// then share one wait for the disk; alone, a write costs what it did before.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "server/connection_pool.h"
#include "server/sqlite_connection.h"

namespace srv {

class SqliteGroupCommit {
  public:
    using Work = std::function<void(SqliteConnection&)>;

    // `writeLock`, when given, is held while a batch's transaction runs: the
    // store's other writers take it too, so they never meet a batch half way.
    explicit SqliteGroupCommit(ConnectionPool<SqliteConnection>& pool,
                               std::mutex* writeLock = nullptr)
        : pool_(pool), writeLock_(writeLock) {}

    // Runs `work` inside a committed transaction; rethrows what `work` threw,
    // or the commit's failure.
    void Write(const Work& work) {
        Pending mine{&work};
        std::unique_lock lock(queueMutex_);
        queue_.push_back(&mine);
        while (!mine.done) {
            if (committing_) {
                committed_.wait(lock);
                continue;
            }
            committing_ = true;
            std::vector<Pending*> batch;
            batch.swap(queue_);
            lock.unlock();
            RunBatch(batch);
            lock.lock();
            for (Pending* p : batch) {
                p->done = true;
            }
            committing_ = false;
            committed_.notify_all();
        }
        if (mine.error) {
            std::rethrow_exception(mine.error);
        }
    }

  private:
    struct Pending {
        const Work* work;
        std::exception_ptr error;
        bool done = false;
    };

    void RunBatch(const std::vector<Pending*>& batch) {
        std::unique_lock<std::mutex> writing;
        if (writeLock_ != nullptr) {
            writing = std::unique_lock<std::mutex>(*writeLock_);
        }
        try {
            auto lease = pool_.Acquire();
            lease->Exec("BEGIN IMMEDIATE");
            try {
                if (batch.size() == 1) {
                    // Alone: a failure undoes the whole transaction, which is its own.
                    (*batch[0]->work)(*lease);
                    lease->Exec("COMMIT");
                    return;
                }
                for (Pending* p : batch) {
                    lease->Exec("SAVEPOINT one_write");
                    try {
                        (*p->work)(*lease);
                        lease->Exec("RELEASE one_write");
                    } catch (...) {
                        p->error = std::current_exception();
                        lease->Exec("ROLLBACK TO one_write");
                        lease->Exec("RELEASE one_write");
                    }
                }
                lease->Exec("COMMIT");
            } catch (...) {
                sqlite3_exec(lease->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        } catch (...) {
            // Nothing of the batch was committed: every writer hears of it.
            for (Pending* p : batch) {
                p->error = std::current_exception();
            }
        }
    }

    ConnectionPool<SqliteConnection>& pool_;
    std::mutex* writeLock_;
    std::mutex queueMutex_;
    std::condition_variable committed_;
    std::vector<Pending*> queue_;
    bool committing_ = false;
};

}  // namespace srv
