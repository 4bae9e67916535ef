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

    // Where the shipped assets (art, music, fonts, charts, configuration) are
    // read from: set by the program (see LocateAssetsFromExecutable), else the
    // TARNHILL_ASSETS_DIR environment variable, else "assets" in the working
    // directory.
    static void SetAssetsDir(const std::filesystem::path& dir);
    static std::filesystem::path AssetsDir();

    // Finds the assets for the running program and makes them AssetsDir(), so
    // that a build or an installed copy runs from any working directory.
    // Returns the folder chosen, or an empty path (and leaves the setting alone)
    // when there is none; see LocateAssets for the order.
    static std::filesystem::path LocateAssetsFromExecutable();
    // The assets for a program at `executable`: the folder named by
    // TARNHILL_ASSETS_DIR when that is set; else the build tree's baked assets,
    // <build>/assets for a program at <build>/<folder>/<folder>/<program>; else
    // an installed copy's <prefix>/share/tarnhill for <prefix>/bin/<program>. A
    // candidate counts only when it holds config/default.json, so an unrelated
    // "assets" folder is never taken for ours. Empty when nothing fits.
    static std::filesystem::path LocateAssets(const std::filesystem::path& executable);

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
