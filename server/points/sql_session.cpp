#include "server/points/sql_session.h"

#include <charconv>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/connection_pool.h"
#include "server/db_url.h"
#include "server/pg_connection.h"
#include "server/points/point_schema.h"
#include "server/sqlite_connection.h"
#include "server/sqlite_group_commit.h"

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
    SqliteDatabase(const std::string& path, size_t connections, bool serving)
        : pool_(connections, [path] { return std::make_unique<SqliteConnection>(path); }),
          writer_(std::make_unique<SqliteConnection>(path)) {
        MigrateSqlite(*writer_, PointMigrations(SqlDialect::Sqlite), kPointVersionTable);
        if (!serving) {
            // A one-off command leaves checkpoints to SQLite.
            return;
        }
        // The writer's commits never copy the log into the database
        // themselves: that copy and its sync take far longer than a commit,
        // and every writer queued behind it would wait. The hook (which takes
        // the place of SQLite's automatic checkpoint on this connection) only
        // tells the checkpoint thread when the log has grown.
        checkpointer_ = std::make_unique<SqliteConnection>(path);
        sqlite3_wal_hook(writer_->Handle(), &SqliteDatabase::LogGrew, this);
        SizeLog();
        checkpointThread_ = std::thread([this] { Checkpoints(); });
    }

    ~SqliteDatabase() override {
        if (!checkpointThread_.joinable()) {
            return;
        }
        {
            std::lock_guard lock(checkpointMutex_);
            stopping_ = true;
        }
        checkpointWanted_.notify_one();
        checkpointThread_.join();
    }

    // Reads have connections of their own: they never wait for the writer's
    // connection, nor the writer for theirs (in WAL mode a reader sees the
    // last commit while the next one is being written).
    void Read(const std::function<void(SqlSession&)>& work) override {
        auto lease = pool_.Acquire();
        SqliteSession session(*lease);
        work(session);
    }

    // Writes share their waits for the disk (see SqliteGroupCommit), on the
    // connection kept for writing.
    void Write(const std::function<void(SqlSession&)>& work) override {
        writes_.Write([&](SqliteConnection& connection) {
            SqliteSession session(connection);
            work(session);
        });
    }

  private:
    // Log pages after which the checkpoint thread copies the log into the
    // database: SQLite's own default.
    static constexpr int kCheckpointPages = 1000;
    // Twice what the log holds between checkpoints (pages of 4 KiB and their
    // frame headers), for the times a long read holds its restart back.
    static constexpr sqlite3_int64 kLogBytes = 8 * 1024 * 1024;

    static int LogGrew(void* self, sqlite3*, const char*, int pages) {
        if (pages >= kCheckpointPages) {
            auto* db = static_cast<SqliteDatabase*>(self);
            {
                std::lock_guard lock(db->checkpointMutex_);
                db->checkpointDue_ = true;
            }
            db->checkpointWanted_.notify_one();
        }
        return SQLITE_OK;
    }

    // The log gets its room once, at start: a commit then overwrites blocks
    // the file already has, and its sync flushes data alone instead of
    // committing the file system's journal, which waits behind every other
    // writer on the disk. Only room past the log's end is written (zeros
    // that no reader takes for a frame), so frames not yet copied into the
    // database are never touched.
    void SizeLog() {
        sqlite3_file* log = nullptr;
        if (sqlite3_file_control(writer_->Handle(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) !=
                SQLITE_OK ||
            log == nullptr || log->pMethods == nullptr) {
            return;
        }
        sqlite3_int64 size = 0;
        if (log->pMethods->xFileSize(log, &size) != SQLITE_OK) {
            return;
        }
        const std::vector<char> zeros(64 * 1024, 0);
        for (sqlite3_int64 at = size; at < kLogBytes;
             at += static_cast<sqlite3_int64>(zeros.size())) {
            if (log->pMethods->xWrite(log, zeros.data(), static_cast<int>(zeros.size()), at) !=
                SQLITE_OK) {
                return;
            }
        }
        log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    }

    // A passive checkpoint runs beside the writer and the readers and waits
    // for neither; what it could not copy yet goes with the next one.
    void Checkpoints() {
        std::unique_lock lock(checkpointMutex_);
        while (true) {
            checkpointWanted_.wait(lock, [&] { return checkpointDue_ || stopping_; });
            if (stopping_) {
                return;
            }
            checkpointDue_ = false;
            lock.unlock();
            sqlite3_wal_checkpoint_v2(checkpointer_->Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                      nullptr, nullptr);
            lock.lock();
        }
    }

    ConnectionPool<SqliteConnection> pool_;
    // Only the batch's runner uses it, one batch at a time.
    std::unique_ptr<SqliteConnection> writer_;
    SqliteGroupCommit writes_{[this](const SqliteGroupCommit::Work& work) { work(*writer_); }};

    std::unique_ptr<SqliteConnection> checkpointer_;
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWanted_;
    bool checkpointDue_ = false;
    bool stopping_ = false;
    std::thread checkpointThread_;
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

std::unique_ptr<SqlDatabase> OpenPointDatabase(const std::string& url, size_t connections,
                                               bool serving) {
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
    return std::make_unique<SqliteDatabase>(parsed->target, connections, serving);
}

}  // namespace srv::points
