/*
 * Keeps typed values in an ordered map that answers the reads, and mirrors changes into a SQLite
 * table through statements prepared when the store opens. Reads and writes first make sure a store
 * is open; opening checks the database, loads its rows into the map and, on failure, either moves
 * the file aside and starts again or falls back to a database in memory. The map, the connection
 * and the statements share one global object with no lock, so calls must come from one thread.
 * Single changes reach the map before the database, while a batch reaches the map only after its
 * commit.
 */
#include "platform/system/settings.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>
#include <variant>

#include "platform/system/files.h"
#include "platform/system/log.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// These numbers are stored in the kind column, so they must keep their values: renumbering would
// make existing rows load under the wrong type.
enum Kind { kString = 0, kInt = 1, kFloat = 2 };

using Value = std::variant<std::string, int, float>;

// Once an open attempt ends, the three statements are either all prepared or all null together
// with db. The map still works in the second case, which is why writers test a statement before
// using it.
struct Store {
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* removeAll = nullptr;
    fs::path path;
    // Means that an open was attempted, not that it succeeded. It stays true on the memory
    // fallback, so later calls do not retry the file.
    bool open = false;
    std::map<std::string, Value, std::less<>> values;
};

Store gStore;

// Why opening failed, and whether the file itself is to blame (then it is moved
// aside) or something passing, such as another process holding a lock (then
// the file is left alone and this session keeps its settings in memory).
struct OpenError {
    std::string text;
    bool fileIsBad = false;
};

bool IsFileFault(int code) {
    // Extended codes keep the primary code in the low byte: SQLITE_IOERR_READ is 266, and 266 &
    // 0xff is 10, SQLITE_IOERR. SQLITE_BUSY and SQLITE_LOCKED are not in the list, so a lock held
    // elsewhere does not get the file moved.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_CANTOPEN ||
           primary == SQLITE_IOERR || primary == SQLITE_FORMAT || primary == SQLITE_PERM ||
           primary == SQLITE_READONLY || primary == SQLITE_AUTH;
}

// Our own statements on a sound database fail with a plain error only when its
// tables are not ours (another program's file, an unknown layout). Such a file
// would keep every session in memory, so it is moved aside like a corrupt one.
bool IsStoreFault(int code) {
    return IsFileFault(code) || (code & 0xff) == SQLITE_ERROR;
}

// Statements go before the connection they belong to. Passing null to sqlite3_finalize does
// nothing, so this also works after an open that stopped halfway and when called twice.
void Finalize() {
    sqlite3_finalize(gStore.upsert);
    sqlite3_finalize(gStore.remove);
    sqlite3_finalize(gStore.removeAll);
    gStore.upsert = gStore.remove = gStore.removeAll = nullptr;
    if (gStore.db != nullptr) {
        sqlite3_close_v2(gStore.db);
        gStore.db = nullptr;
    }
}

bool Exec(const char* sql, OpenError& error) {
    char* message = nullptr;
    const int rc = sqlite3_exec(gStore.db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        error.text = message != nullptr ? message : sqlite3_errstr(rc);
        error.fileIsBad = IsFileFault(sqlite3_extended_errcode(gStore.db));
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool Prepare(const char* sql, sqlite3_stmt** stmt, OpenError& error) {
    const int rc = sqlite3_prepare_v3(gStore.db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
    if (rc != SQLITE_OK) {
        error.text = sqlite3_errmsg(gStore.db);
        // Preparing is where a foreign table layout shows: an entries table without a kind column
        // gives SQLITE_ERROR here, which counts as the file's fault.
        error.fileIsBad = IsStoreFault(rc);
        return false;
    }
    return true;
}

bool LoadAll(OpenError& error) {
    sqlite3_stmt* select = nullptr;
    if (!Prepare("SELECT key, kind, value FROM entries", &select, error)) {
        return false;
    }
    gStore.values.clear();
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        if (keyText == nullptr) {
            continue;
        }
        std::string key(keyText, static_cast<std::size_t>(sqlite3_column_bytes(select, 0)));
        switch (sqlite3_column_int(select, 1)) {
            case kString: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 2));
                gStore.values[key] =
                    std::string(text != nullptr ? text : "",
                                static_cast<std::size_t>(sqlite3_column_bytes(select, 2)));
                break;
            }
            case kInt: {
                // An integer outside int's range is pinned to the nearest end instead of wrapping:
                // 3000000000 loads as 2147483647.
                const sqlite3_int64 v = sqlite3_column_int64(select, 2);
                gStore.values[key] = static_cast<int>(std::clamp<sqlite3_int64>(
                    v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
                break;
            }
            case kFloat:
                // The type is asked before the value is fetched as text, since a conversion could
                // change it. Upsert writes nan, inf and -inf, and strtof reads all three.
                if (sqlite3_column_type(select, 2) == SQLITE_TEXT) {
                    // Non-finite values are kept as text: SQLite turns a NaN into NULL.
                    const auto* text =
                        reinterpret_cast<const char*>(sqlite3_column_text(select, 2));
                    gStore.values[key] = std::strtof(text != nullptr ? text : "0", nullptr);
                } else {
                    gStore.values[key] = static_cast<float>(sqlite3_column_double(select, 2));
                }
                break;
            default:
                LogWarning("Settings: entry \"" + key + "\" has an unknown type and is skipped");
                break;
        }
    }
    if (rc != SQLITE_DONE) {
        error.text = sqlite3_errmsg(gStore.db);
        error.fileIsBad = IsFileFault(rc);
    }
    sqlite3_finalize(select);
    return rc == SQLITE_DONE;
}

// Leaves the store either ready or with no connection, no statements and an empty map, so Open can
// call it again. The steps stop at the first failure, whose text and cause stay in error.
bool TryOpen(const std::string& where, OpenError& error) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(where.c_str(), &gStore.db, flags, nullptr);
    if (rc != SQLITE_OK) {
        error.text = gStore.db != nullptr ? sqlite3_errmsg(gStore.db) : sqlite3_errstr(rc);
        error.fileIsBad = IsFileFault(rc);
        Finalize();
        return false;
    }
    sqlite3_busy_timeout(gStore.db, 2000);
    sqlite3_extended_result_codes(gStore.db, 1);
    bool ok = Exec("PRAGMA journal_mode=WAL", error) && Exec("PRAGMA synchronous=NORMAL", error);
    if (ok) {
        // The whole store is a few kilobytes, so checking it on every start is cheap.
        sqlite3_stmt* check = nullptr;
        ok = Prepare("PRAGMA quick_check", &check, error);
        if (ok) {
            const int step = sqlite3_step(check);
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
            // A sound database gives one row reading ok. Another text describes damage and blames
            // the file; a step that gives no row blames it only when its code is a file fault, so
            // a busy database is left in place.
            if (step != SQLITE_ROW || text == nullptr || std::string(text) != "ok") {
                ok = false;
                error.text = step == SQLITE_ROW && text != nullptr ? std::string(text)
                                                                   : sqlite3_errmsg(gStore.db);
                error.fileIsBad = step == SQLITE_ROW || IsFileFault(step);
            }
            sqlite3_finalize(check);
        }
    }
    // The value column has no declared type, so SQLite stores what is bound without converting it:
    // the string 12 stays text. The table must exist before LoadAll selects from it. An existing
    // table whose key is not unique fails when the upsert is prepared, because ON CONFLICT needs
    // that constraint.
    ok = ok &&
         Exec(
             "CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY NOT NULL, "
             "kind INTEGER NOT NULL, value)",
             error) &&
         LoadAll(error) &&
         Prepare(
             "INSERT INTO entries (key, kind, value) VALUES (?1, ?2, ?3) "
             "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
             &gStore.upsert, error) &&
         Prepare("DELETE FROM entries WHERE key = ?1", &gStore.remove, error) &&
         Prepare("DELETE FROM entries", &gStore.removeAll, error);
    if (!ok) {
        Finalize();
        gStore.values.clear();
    }
    return ok;
}

std::string TimeStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &tm);
    return buffer;
}

// Moves the store and its journal files out of the way; returns the new name.
fs::path MoveAside(const fs::path& path) {
    fs::path target = path;
    target += ".corrupt-" + TimeStamp();
    // The stamp counts whole seconds, so two moves within one second would share a name; a counter
    // is added until the name is free: -1, then -2.
    for (int n = 1; fs::exists(target); ++n) {
        target = path;
        target += ".corrupt-" + TimeStamp() + "-" + std::to_string(n);
    }
    std::error_code ec;
    fs::rename(path, target, ec);
    if (ec) {
        return {};
    }
    // SQLite finds its log by the database's name. Moved along under the new name, it stays with
    // the old data, which may still lack changes held in the log, and does not sit beside the
    // fresh store.
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::path side = path;
        side += suffix;
        if (fs::exists(side, ec)) {
            fs::path sideTarget = target;
            sideTarget += suffix;
            fs::rename(side, sideTarget, ec);
        }
    }
    return target;
}

// Call this before running anything else on the connection: sqlite3_errmsg describes the latest
// call, so a ROLLBACK in between would hide the cause.
void ReportWriteFailure(const std::string& what) {
    LogError("Error: settings " + what +
             " failed: " + (gStore.db != nullptr ? sqlite3_errmsg(gStore.db) : "no store"));
}

// Runs the upsert of one entry; false when the store refused it.
bool Upsert(const std::string& key, const Value& value) {
    sqlite3_stmt* s = gStore.upsert;
    // SQLITE_STATIC makes SQLite use the caller's bytes without copying them. That holds because
    // key and value outlive the step, and the bindings are cleared before returning.
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (const auto* text = std::get_if<std::string>(&value)) {
        sqlite3_bind_int(s, 2, kString);
        sqlite3_bind_text(s, 3, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
    } else if (const auto* i = std::get_if<int>(&value)) {
        sqlite3_bind_int(s, 2, kInt);
        sqlite3_bind_int64(s, 3, *i);
    } else {
        const float f = std::get<float>(value);
        sqlite3_bind_int(s, 2, kFloat);
        if (std::isfinite(f)) {
            sqlite3_bind_double(s, 3, f);
        } else {
            sqlite3_bind_text(s, 3, std::isnan(f) ? "nan" : (f > 0 ? "inf" : "-inf"), -1,
                              SQLITE_STATIC);
        }
    }
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE;
}

// The map is updated first and keeps the value even when the database refuses it, so reads in this
// session see it while the failure is only logged.
void Write(const std::string& key, const Value& value) {
    Settings::EnsureOpen();
    gStore.values[key] = value;
    if (gStore.upsert == nullptr) {
        return;
    }
    if (!Upsert(key, value)) {
        ReportWriteFailure("write of \"" + key + "\"");
    }
}

bool ExecStatement(const char* sql) {
    return sqlite3_exec(gStore.db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The pointer leads into the map and is good until that entry is removed or changes its type, so
// the getters copy from it at once. A missing key and a value of another type both give null.
template <class T>
const T* Find(const std::string& key) {
    Settings::EnsureOpen();
    auto it = gStore.values.find(key);
    if (it == gStore.values.end()) {
        return nullptr;
    }
    return std::get_if<T>(&it->second);
}

}  // namespace

bool Settings::Open(const fs::path& path) {
    Close();
    gStore.path = path;
    gStore.open = true;
    if (path.has_parent_path()) {
        Files::EnsureDirectory(path.parent_path());
    }
    OpenError error;
    if (TryOpen(path.string(), error)) {
        return true;
    }
    // Integrity reports run over several lines; the log wants one.
    for (char& c : error.text) {
        if (c == '\n') {
            c = ' ';
        }
    }
    std::error_code ec;
    // A missing file has nothing to move, and a lock is not the file's fault; both go straight to
    // the memory fallback.
    if (error.fileIsBad && fs::exists(path, ec)) {
        const fs::path aside = MoveAside(path);
        if (!aside.empty()) {
            LogError("Error: settings store " + path.string() + " could not be read (" +
                     error.text + "); moved aside to " + aside.filename().string() +
                     " and started a fresh store");
            OpenError again;
            if (TryOpen(path.string(), again)) {
                return true;
            }
            error = again;
        }
    }
    LogError("Error: settings store " + path.string() + " cannot be used (" + error.text +
             "); settings are kept in memory for this session only");
    // With :memory: the same statements work on a database that vanishes on close. If even this
    // fails they stay null, and the map alone serves reads and single writes. Path still gives the
    // requested file.
    OpenError ignored;
    TryOpen(":memory:", ignored);
    return false;
}

void Settings::EnsureOpen() {
    if (!gStore.open) {
        Open(Files::DataDir() / "settings.db");
    }
}

void Settings::Close() {
    Finalize();
    gStore.values.clear();
    gStore.open = false;
}

fs::path Settings::Path() {
    EnsureOpen();
    return gStore.path;
}

void Settings::SetString(const std::string& key, const std::string& value) {
    Write(key, value);
}

std::string Settings::GetString(const std::string& key, const std::string& defaultValue) {
    const std::string* v = Find<std::string>(key);
    return v != nullptr ? *v : defaultValue;
}

void Settings::SetInt(const std::string& key, int value) {
    Write(key, value);
}

int Settings::GetInt(const std::string& key, int defaultValue) {
    const int* v = Find<int>(key);
    return v != nullptr ? *v : defaultValue;
}

void Settings::SetFloat(const std::string& key, float value) {
    Write(key, value);
}

float Settings::GetFloat(const std::string& key, float defaultValue) {
    const float* v = Find<float>(key);
    return v != nullptr ? *v : defaultValue;
}

bool Settings::SetAll(const std::vector<SettingsEntry>& entries) {
    EnsureOpen();
    if (gStore.db == nullptr || gStore.upsert == nullptr) {
        ReportWriteFailure("transaction");
        return false;
    }
    // IMMEDIATE takes the write lock up front, so a store another process
    // holds fails here, before anything is written.
    if (!ExecStatement("BEGIN IMMEDIATE")) {
        ReportWriteFailure("transaction start");
        return false;
    }
    for (const SettingsEntry& entry : entries) {
        if (!Upsert(entry.key, entry.value)) {
            ReportWriteFailure("transaction write of \"" + entry.key + "\"");
            ExecStatement("ROLLBACK");
            return false;
        }
    }
    if (!ExecStatement("COMMIT")) {
        ReportWriteFailure("transaction commit");
        // A failed COMMIT can leave the transaction open, so it is rolled back; otherwise the next
        // BEGIN would fail.
        ExecStatement("ROLLBACK");
        return false;
    }
    // The copy that reads are served from changes only once the file has
    // every entry.
    for (const SettingsEntry& entry : entries) {
        gStore.values[entry.key] = entry.value;
    }
    return true;
}

bool Settings::HasKey(const std::string& key) {
    EnsureOpen();
    return gStore.values.find(key) != gStore.values.end();
}

// The map entry stays gone even when the database refuses the delete; the row then returns on the
// next load. Deleting a key that is not there counts as success.
void Settings::DeleteKey(const std::string& key) {
    EnsureOpen();
    gStore.values.erase(key);
    sqlite3_stmt* s = gStore.remove;
    if (s == nullptr) {
        return;
    }
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE) {
        ReportWriteFailure("delete of \"" + key + "\"");
    }
}

void Settings::DeleteAll() {
    EnsureOpen();
    gStore.values.clear();
    if (gStore.removeAll == nullptr) {
        return;
    }
    const int rc = sqlite3_step(gStore.removeAll);
    sqlite3_reset(gStore.removeAll);
    if (rc != SQLITE_DONE) {
        ReportWriteFailure("delete of every entry");
    }
}

void Settings::Save() {
    EnsureOpen();
    if (gStore.db == nullptr) {
        return;
    }
    // A FULL checkpoint copies the log into the database file and syncs it. It can wait for other
    // connections within the busy timeout; if it fails, the data stays in the log.
    const int rc =
        sqlite3_wal_checkpoint_v2(gStore.db, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        ReportWriteFailure("flush");
    }
}

std::string Settings::DumpJson() {
    EnsureOpen();
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [key, value] : gStore.values) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            out[key] = *text;
        } else if (const auto* i = std::get_if<int>(&value)) {
            out[key] = *i;
        } else {
            const float f = std::get<float>(value);
            // JSON has no NaN or infinity, so these become null.
            if (!std::isfinite(f)) {
                out[key] = nullptr;
                continue;
            }
            // The shortest text that reads back as this float, so 0.1f dumps as
            // 0.1 rather than 0.10000000149011612.
            char buffer[32];
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, f);
            out[key] = ec == std::errc() ? std::strtod(std::string(buffer, end).c_str(), nullptr)
                                         : static_cast<double>(f);
        }
    }
    return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace engine
