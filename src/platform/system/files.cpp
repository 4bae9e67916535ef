/*
 * Decides where the game's data and assets live and does the basic file work there. Two paths are
 * shared state: the data directory, which is settled on first use if nobody set it, and the assets
 * directory, which is looked up afresh until it is set. A program that wants its own data
 * directory should therefore call SetDataDir() before anything asks for a path. Failures are
 * reported by return value, and those that create, write or delete also log.
 */
#include "platform/system/files.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/system/log.h"

namespace engine {

namespace fs = std::filesystem;

namespace {
fs::path gDataDir;
fs::path gAssetsDir;
}  // namespace

fs::path Files::DefaultDataDir() {
    // The leading "/" test skips an empty or relative XDG_DATA_HOME, which would make the folder
    // depend on the working directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return fs::path(xdg) / "tarnhill";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return fs::path(home) / ".local" / "share" / "tarnhill";
    }
    return fs::current_path() / "tarnhill-data";
}

void Files::SetDataDir(const fs::path& dir) {
    std::error_code ec;
    fs::path absolute = fs::absolute(dir, ec);
    // Stored as an absolute path so that a later change of working directory does not move the
    // data; if that fails, the path is kept as given.
    gDataDir = ec ? dir : absolute.lexically_normal();
}

fs::path Files::DataDir() {
    if (gDataDir.empty()) {
        gDataDir = DefaultDataDir();
    }
    return gDataDir;
}

fs::path Files::PersistentDataPath() {
    fs::path dir = DataDir() / "persistent";
    // The path is returned even if the folder cannot be created; a later write then reports the
    // failure.
    EnsureDirectory(dir);
    return dir;
}

fs::path Files::TemporaryCachePath() {
    fs::path dir = DataDir() / "temp";
    EnsureDirectory(dir);
    return dir;
}

void Files::SetAssetsDir(const fs::path& dir) {
    gAssetsDir = dir;
}

fs::path Files::AssetsDir() {
    if (!gAssetsDir.empty()) {
        return gAssetsDir;
    }
    if (const char* env = std::getenv("TARNHILL_ASSETS_DIR"); env != nullptr && env[0] != '\0') {
        return fs::path(env);
    }
    return fs::current_path() / "assets";
}

fs::path Files::LocateAssets(const fs::path& executable) {
    // The variable wins without the check for config/default.json made below.
    if (const char* env = std::getenv("TARNHILL_ASSETS_DIR"); env != nullptr && env[0] != '\0') {
        return fs::path(env);
    }
    if (!executable.is_absolute()) {
        return {};  // without a real location, guessing would read the working directory
    }
    const fs::path bin = executable.parent_path();
    // For /b/x/y/game the first candidate is /b/assets; for /usr/bin/game the second is
    // /usr/share/tarnhill.
    for (const fs::path& candidate :
         {bin.parent_path().parent_path() / "assets", bin.parent_path() / "share" / "tarnhill"}) {
        std::error_code ec;
        if (fs::is_regular_file(candidate / "config" / "default.json", ec)) {
            return candidate.lexically_normal();
        }
    }
    return {};
}

fs::path Files::LocateAssetsFromExecutable() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the empty path is not absolute, so only the environment variable
    // can still give a result.
    const fs::path found = LocateAssets(ec ? fs::path() : exe);
    if (!found.empty()) {
        SetAssetsDir(found);
    }
    return found;
}

bool Files::EnsureDirectory(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) {
        return true;
    }
    fs::create_directories(dir, ec);
    // An error counts only if the directory is still absent, as another process may have just
    // created it.
    if (ec && !fs::is_directory(dir)) {
        LogError("Error: cannot create folder " + dir.string() + ": " + ec.message());
        return false;
    }
    return true;
}

bool Files::DeleteFile(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    if (ec) {
        LogError("Error: cannot delete " + file.string() + ": " + ec.message());
        return false;
    }
    return true;
}

bool Files::WriteFileAtomic(const fs::path& file, const std::string& contents) {
    if (file.has_parent_path() && !EnsureDirectory(file.parent_path())) {
        return false;
    }
    fs::path temp = file;
    // The temporary file sits beside the target, so the rename stays within one file system, where
    // it replaces the old file in one step.
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        // Flushing before the test brings out write errors that buffering would hide; the
        // enclosing block closes the stream before the rename.
        out.flush();
        if (!out) {
            LogError("Error: cannot write " + temp.string());
            std::error_code ignored;
            fs::remove(temp, ignored);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec) {
        LogError("Error: cannot replace " + file.string() + ": " + ec.message());
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

bool Files::ReadFile(const fs::path& file, std::string& contents) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // An empty file is a success with empty contents. `contents` is assigned only after the read,
    // so a failure leaves it unchanged.
    if (in.bad()) {
        return false;
    }
    contents = buffer.str();
    return true;
}

}  // namespace engine
