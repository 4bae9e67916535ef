// The game's key-value settings store: string, int and float values under
// string keys, kept in SQLite at <data-dir>/settings.db.
//
// Every Set and Delete is committed at once (write-ahead log), so a crash or a
// kill loses nothing already written; Save() checkpoints and syncs the file, so
// after it the data also survives a power loss. Reads come from an in-memory copy
// and cost no I/O.
//
// A file that cannot be opened or read as a store (corrupt, not a database,
// unreadable) is moved aside as settings.db.corrupt-<time> with a log line, and
// a fresh store begins; if even that fails the store lives in memory for the
// session, with an error line. The game never crashes on its settings file.
//
// A value has one type: Get of a key stored under another type returns the
// default (a GetInt of a string entry does not parse it). Main thread only.
#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace engine {

// One value to store, for writing several in one transaction.
struct SettingsEntry {
    std::string key;
    std::variant<std::string, int, float> value;
};

class Settings {
  public:
    // Opens (or creates) the store at `path`, closing the one open before.
    // Returns false when the file could not be used and the store is in memory.
    static bool Open(const std::filesystem::path& path);
    // Opens <data-dir>/settings.db unless a store is open already. Every other
    // call does this on first use, so the game may simply start calling Get.
    static void EnsureOpen();
    static void Close();
    static std::filesystem::path Path();

    static void SetString(const std::string& key, const std::string& value);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static void SetInt(const std::string& key, int value);
    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetFloat(const std::string& key, float value);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);

    // Writes every entry in one transaction: either all of them are stored
    // and read back from then on, or, when the store cannot commit (disk
    // full, file locked), none is and the values read stay as they were
    // (an error line is logged and false returned).
    static bool SetAll(const std::vector<SettingsEntry>& entries);

    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();

    // Makes every write so far durable on disk.
    static void Save();

    // Every entry as one JSON object, keys sorted: ints and floats as numbers,
    // strings as strings. For --dump-settings, support and tests.
    static std::string DumpJson();
};

}  // namespace engine
