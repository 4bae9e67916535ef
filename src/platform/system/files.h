// Where the game keeps its files. Everything lives under one data directory
// (--data-dir on the command line; by default the player's data folder,
// $XDG_DATA_HOME/tarnhill or ~/.local/share/tarnhill), which holds the
// persistent folder (kept between runs) and the temporary folder (the system
// may clear it; screenshots for sharing go there on some platforms).
#pragma once

#include <filesystem>
#include <string>

namespace engine {

class Files {
  public:
    // Takes effect for every later call; the folders are created on first use.
    static void SetDataDir(const std::filesystem::path& dir);
    static std::filesystem::path DataDir();
    static std::filesystem::path PersistentDataPath();  // <data-dir>/persistent
    static std::filesystem::path TemporaryCachePath();  // <data-dir>/temp

    // Where the shipped assets are read from: set by the host, else the
    // TARNHILL_ASSETS_DIR environment variable, else "assets" in the working
    // directory.
    static void SetAssetsDir(const std::filesystem::path& dir);
    static std::filesystem::path AssetsDir();

    // Creates the directory and its parents; logs and returns false on failure.
    static bool EnsureDirectory(const std::filesystem::path& dir);
    // Removes a file. A file that is already absent is not an error; a failure
    // to remove an existing one is logged and returns false.
    static bool DeleteFile(const std::filesystem::path& file);
    // Writes through a temporary file and a rename, so a crash never leaves a
    // half-written file under the final name.
    static bool WriteFileAtomic(const std::filesystem::path& file, const std::string& contents);
    // The whole file, or false (without a log line) when it cannot be read.
    static bool ReadFile(const std::filesystem::path& file, std::string& contents);

    // The player's default data folder, ignoring SetDataDir.
    static std::filesystem::path DefaultDataDir();
};

}  // namespace engine
