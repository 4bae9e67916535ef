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
#include <utility>
#include <vector>

#include "server/sqlite_connection.h"

namespace srv {

class SqliteGroupCommit {
  public:
    using Work = std::function<void(SqliteConnection&)>;
    // Runs a batch on the writing connection: a pool's lease, say, or a
    // connection kept for writing alone.
    using WithConnection = std::function<void(const Work&)>;

    // `writeLock`, when given, is held while a batch's transaction runs: the
    // store's other writers take it too, so they never meet a batch half way.
    explicit SqliteGroupCommit(WithConnection withConnection, std::mutex* writeLock = nullptr)
        : withConnection_(std::move(withConnection)), writeLock_(writeLock) {}

    // Runs `work` inside a committed transaction; rethrows what `work` threw,
    // or the commit's failure. Each waiting writer is woken once, when its own
    // batch has committed or when it is its turn to run the next one, so a
    // commit costs no wake-up of everyone else.
    void Write(const Work& work) {
        Pending mine{&work};
        std::unique_lock lock(queueMutex_);
        queue_.push_back(&mine);
        if (committing_) {
            mine.wake.wait(lock, [&] { return mine.done || mine.leads; });
        }
        if (!mine.done) {
            committing_ = true;
            std::vector<Pending*> batch;
            batch.swap(queue_);
            lock.unlock();
            RunBatch(batch);
            lock.lock();
            // Notified under the lock: a waiter's Pending lives on its stack
            // and goes as soon as it can return.
            for (Pending* p : batch) {
                p->done = true;
                if (p != &mine) {
                    p->wake.notify_one();
                }
            }
            if (queue_.empty()) {
                committing_ = false;
            } else {
                queue_.front()->leads = true;
                queue_.front()->wake.notify_one();
            }
        }
        lock.unlock();
        if (mine.error) {
            std::rethrow_exception(mine.error);
        }
    }

  private:
    struct Pending {
        const Work* work;
        std::exception_ptr error;
        bool done = false;
        bool leads = false;  // runs the next batch
        std::condition_variable wake;
    };

    void RunBatch(const std::vector<Pending*>& batch) {
        std::unique_lock<std::mutex> writing;
        if (writeLock_ != nullptr) {
            writing = std::unique_lock<std::mutex>(*writeLock_);
        }
        try {
            withConnection_([&](SqliteConnection& connection) {
                Query(connection, "BEGIN IMMEDIATE").Run();
                try {
                    if (batch.size() == 1) {
                        // Alone: a failure undoes the whole transaction, its own.
                        (*batch[0]->work)(connection);
                    } else {
                        for (Pending* p : batch) {
                            Query(connection, "SAVEPOINT one_write").Run();
                            try {
                                (*p->work)(connection);
                                Query(connection, "RELEASE one_write").Run();
                            } catch (...) {
                                p->error = std::current_exception();
                                Query(connection, "ROLLBACK TO one_write").Run();
                                Query(connection, "RELEASE one_write").Run();
                            }
                        }
                    }
                    Query(connection, "COMMIT").Run();
                } catch (...) {
                    sqlite3_exec(connection.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
                    throw;
                }
            });
        } catch (...) {
            // Nothing of the batch was committed: every writer hears of it.
            for (Pending* p : batch) {
                p->error = std::current_exception();
            }
        }
    }

    WithConnection withConnection_;
    std::mutex* writeLock_;
    std::mutex queueMutex_;
    std::vector<Pending*> queue_;
    bool committing_ = false;
};

}  // namespace srv
