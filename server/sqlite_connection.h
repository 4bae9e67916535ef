// A SQLite connection with its prepared statements, one use of a statement,
// and the migration runner: shared by every store kept in SQLite.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/schema.h"
#include "server/store.h"

namespace srv {

// For a serving process, before SQLite starts: its count of allocated memory
// takes one lock shared by every thread on each allocation, and a server
// never reads it.
inline void PrepareSqliteForServing() {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

class SqliteConnection {
  public:
    // How much of the database file reads may map (SQLite caps it at its own
    // compile-time limit).
    static constexpr int64_t kMapBytes = int64_t{1} << 30;

    explicit SqliteConnection(const std::string& path) {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw StoreError("cannot open SQLite database " + path + ": " + message);
        }
        // Writers queue behind each other instead of failing at once.
        sqlite3_busy_timeout(db_, 10000);
        Exec("PRAGMA journal_mode=WAL");
        // FULL makes every commit durable before the answer goes out, also across a
        // power cut; an acknowledged save must never be lost.
        Exec("PRAGMA synchronous=FULL");
        Exec("PRAGMA foreign_keys=ON");
        // Reads through a memory map share the system's page cache instead of
        // copying pages into each connection's own cache with a system call
        // apiece: loads are the hot path and every pool connection reads.
        Exec("PRAGMA mmap_size=" + std::to_string(kMapBytes));
    }
    ~SqliteConnection() {
        for (auto& [sql, statement] : statements_) {
            sqlite3_finalize(statement);
        }
        sqlite3_close(db_);
    }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    void Exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw StoreError("SQLite: " + text);
        }
    }

    // Statements are prepared once per connection and reused; the hot paths
    // (load, save) then cost one bind and one step.
    sqlite3_stmt* Prepare(const char* sql) {
        auto it = statements_.find(std::string_view(sql));
        if (it != statements_.end()) {
            return it->second;
        }
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
            SQLITE_OK) {
            throw StoreError(std::string("SQLite prepare: ") + sqlite3_errmsg(db_));
        }
        statements_.emplace(sql, statement);
        return statement;
    }

    sqlite3* Handle() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
    // Looked up by the text as given, without a copy of it per call.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> statements_;
};

// One use of a prepared statement: binds in order, steps, and resets on the way out
// so that the cached statement is clean for the next caller.
class Query {
  public:
    Query(SqliteConnection& connection, const char* sql)
        : connection_(connection), statement_(connection.Prepare(sql)) {}
    ~Query() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& Bind(const std::string& text) {
        Check(sqlite3_bind_text(statement_, ++index_, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Query& Bind(int64_t value) {
        Check(sqlite3_bind_int64(statement_, ++index_, value));
        return *this;
    }
    Query& BindOptional(const std::optional<std::string>& text) {
        if (!text) {
            Check(sqlite3_bind_null(statement_, ++index_));
            return *this;
        }
        return Bind(*text);
    }

    // True while there is a row to read.
    bool Step() {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(connection_.Handle()));
    }
    void Run() {
        while (Step()) {
        }
    }

    std::string Text(int column) const {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return data ? std::string(data,
                                  static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
                    : std::string();
    }
    std::optional<std::string> OptionalText(int column) const {
        if (sqlite3_column_type(statement_, column) == SQLITE_NULL) {
            return std::nullopt;
        }
        return Text(column);
    }
    int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    int64_t Changes() const { return sqlite3_changes64(connection_.Handle()); }
    int64_t LastId() const { return sqlite3_last_insert_rowid(connection_.Handle()); }

  private:
    void Check(int rc) {
        if (rc != SQLITE_OK) {
            throw StoreError(std::string("SQLite bind: ") + sqlite3_errmsg(connection_.Handle()));
        }
    }
    SqliteConnection& connection_;
    sqlite3_stmt* statement_;
    int index_ = 0;
};

// Brings the database up to the last of `migrations`, recording the applied
// versions in `versionTable`; several stores can share one file, each with its
// own table.
void MigrateSqlite(SqliteConnection& connection, const std::vector<Migration>& migrations,
                   const std::string& versionTable);

}  // namespace srv
