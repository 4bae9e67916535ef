#include "server/points/sql_session.h"

#include <charconv>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <unordered_map>

#include "server/connection_pool.h"
#include "server/db_url.h"
#include "server/pg_connection.h"
#include "server/points/point_schema.h"
#include "server/sqlite_connection.h"

namespace srv::points {

std::string SqlRows::Text(size_t row, size_t column) const {
    const auto& value = rows.at(row).at(column);
    return value ? *value : std::string();
}

int64_t SqlRows::Int(size_t row, size_t column) const {
    const std::string text = Text(row, column);
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

namespace {

class SqliteSession : public SqlSession {
  public:
    explicit SqliteSession(SqliteConnection& connection) : connection_(connection) {}

    SqlRows Run(const char* sql, const std::vector<SqlArg>& args) override {
        Query query(connection_, sql);
        for (const SqlArg& arg : args) {
            if (arg.isInt) {
                query.Bind(arg.number);
            } else {
                query.Bind(arg.text);
            }
        }
        SqlRows result;
        sqlite3_stmt* statement = connection_.Prepare(sql);
        const int columns = sqlite3_column_count(statement);
        while (query.Step()) {
            std::vector<std::optional<std::string>> row;
            row.reserve(static_cast<size_t>(columns));
            for (int i = 0; i < columns; ++i) {
                row.push_back(query.OptionalText(i));
            }
            result.rows.push_back(std::move(row));
        }
        result.changes = query.Changes();
        return result;
    }

  private:
    SqliteConnection& connection_;
};

class SqliteDatabase : public SqlDatabase {
  public:
    SqliteDatabase(const std::string& path, size_t connections)
        : pool_(connections, [path] { return std::make_unique<SqliteConnection>(path); }) {
        auto lease = pool_.Acquire();
        MigrateSqlite(*lease, PointMigrations(SqlDialect::Sqlite), kPointVersionTable);
    }

    void Read(const std::function<void(SqlSession&)>& work) override {
        auto lease = pool_.Acquire();
        SqliteSession session(*lease);
        work(session);
    }

    // Group commit: SQLite has one writer at a time, and each commit waits for
    // the disk (synchronous=FULL, so an acknowledged action survives a power
    // cut). Writers that arrive while a commit is under way queue up; the next
    // one to go runs the whole queue in one transaction, each in a savepoint
    // of its own so that one failing undoes only itself, and everyone returns
    // once that transaction has committed.
    void Write(const std::function<void(SqlSession&)>& work) override {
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
        const std::function<void(SqlSession&)>* work;
        std::exception_ptr error;
        bool done = false;
    };

    void RunBatch(const std::vector<Pending*>& batch) {
        try {
            auto lease = pool_.Acquire();
            lease->Exec("BEGIN IMMEDIATE");
            try {
                SqliteSession session(*lease);
                for (Pending* p : batch) {
                    lease->Exec("SAVEPOINT one_write");
                    try {
                        (*p->work)(session);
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

    ConnectionPool<SqliteConnection> pool_;
    std::mutex queueMutex_;
    std::condition_variable committed_;
    std::vector<Pending*> queue_;
    bool committing_ = false;
};

// "?" placeholders become "$1", "$2", ... (the statements hold no "?" inside
// quotes).
std::string NumberPlaceholders(const char* sql) {
    std::string out;
    int n = 0;
    for (const char* p = sql; *p; ++p) {
        if (*p == '?') {
            out += "$" + std::to_string(++n);
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

class PgSession : public SqlSession {
  public:
    explicit PgSession(PgConnection& connection) : connection_(connection) {}

    SqlRows Run(const char* sql, const std::vector<SqlArg>& args) override {
        const Statement& statement = Lookup(sql);
        std::vector<Param> params;
        params.reserve(args.size());
        for (const SqlArg& arg : args) {
            params.emplace_back(arg.isInt ? std::to_string(arg.number) : arg.text);
        }
        PgResult r = connection_.Run(statement.name.c_str(), statement.sql.c_str(), params);
        SqlRows result;
        const int columns = PQnfields(r.Raw());
        for (int i = 0; i < r.Rows(); ++i) {
            std::vector<std::optional<std::string>> row;
            for (int c = 0; c < columns; ++c) {
                row.push_back(r.OptionalText(i, c));
            }
            result.rows.push_back(std::move(row));
        }
        result.changes = r.Affected();
        return result;
    }

  private:
    struct Statement {
        std::string name;
        std::string sql;
    };
    // One name per statement text for the whole process, so every connection
    // prepares a statement under the same name.
    static const Statement& Lookup(const char* sql) {
        static std::mutex mutex;
        static std::unordered_map<const char*, Statement> statements;
        std::lock_guard lock(mutex);
        auto it = statements.find(sql);
        if (it == statements.end()) {
            it = statements
                     .emplace(sql, Statement{"points_" + std::to_string(statements.size()),
                                             NumberPlaceholders(sql)})
                     .first;
        }
        return it->second;
    }

    PgConnection& connection_;
};

class PgDatabase : public SqlDatabase {
  public:
    PgDatabase(const std::string& url, size_t connections)
        : pool_(connections, [url] { return std::make_unique<PgConnection>(url); }) {
        auto lease = pool_.Acquire();
        MigratePostgres(*lease, PointMigrations(SqlDialect::Postgres), kPointVersionTable,
                        kPointMigrationLock);
    }

    void Read(const std::function<void(SqlSession&)>& work) override {
        // A connection the database dropped is replaced and the read tried once
        // more; reads change nothing, so a second try is safe.
        for (int attempt = 0;; ++attempt) {
            auto lease = pool_.Acquire();
            try {
                PgSession session(*lease);
                work(session);
                return;
            } catch (const StoreError&) {
                if (!lease->Broken()) {
                    throw;
                }
                lease.Discard();
                if (attempt > 0) {
                    throw;
                }
            }
        }
    }

    void Write(const std::function<void(SqlSession&)>& work) override {
        auto lease = pool_.Acquire();
        try {
            lease->Exec("BEGIN");
            PgSession session(*lease);
            work(session);
            lease->Exec("COMMIT");
        } catch (...) {
            if (lease->Broken()) {
                lease.Discard();
            } else {
                try {
                    lease->Exec("ROLLBACK");
                } catch (const StoreError&) {
                }
            }
            throw;
        }
    }

  private:
    ConnectionPool<PgConnection> pool_;
};

}  // namespace

std::unique_ptr<SqlDatabase> OpenPointDatabase(const std::string& url, size_t connections) {
    std::string error;
    const auto parsed = DbUrl::Parse(url, &error);
    if (!parsed) {
        throw StoreError(error);
    }
    if (connections == 0) {
        connections = 1;
    }
    if (parsed->kind == DbUrl::Kind::Postgres) {
        return std::make_unique<PgDatabase>(parsed->target, connections);
    }
    return std::make_unique<SqliteDatabase>(parsed->target, connections);
}

}  // namespace srv::points
