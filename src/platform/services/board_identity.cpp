#include "platform/services/board_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/system/files.h"
#include "platform/system/log.h"

namespace engine {

std::optional<BoardIdentity> BoardIdentityFile::Read() const {
    struct stat info {};
    if (::stat(file_.c_str(), &info) != 0)
        return std::nullopt;
    if ((info.st_mode & 077) != 0) {
        LogWarning("Failed: " + file_.string() +
                   " could be read by other users; it is now readable by its owner only");
        ::chmod(file_.c_str(), S_IRUSR | S_IWUSR);
    }
    std::string text;
    if (!Files::ReadFile(file_, text))
        return std::nullopt;
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        LogWarning("Failed: " + file_.string() + " is unreadable; the player registers anew");
        return std::nullopt;
    }
    auto text_of = [&](const char* name) {
        auto it = json.find(name);
        return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    BoardIdentity identity{text_of("server"), text_of("player"), text_of("token"), text_of("name")};
    if (!identity.Complete())
        return std::nullopt;
    return identity;
}

bool BoardIdentityFile::Write(const BoardIdentity& identity) const {
    if (file_.has_parent_path())
        Files::EnsureDirectory(file_.parent_path());
    const std::string text = nlohmann::json{{"server", identity.server},
                                            {"player", identity.player},
                                            {"token", identity.token},
                                            {"name", identity.name}}
                                 .dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
                             "\n";
    const std::filesystem::path temp = file_.string() + ".tmp";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        LogError("Failed: cannot write " + temp.string() + ": " + std::strerror(errno));
        return false;
    }
    // The mode given to open() is narrowed by the umask, never widened; fchmod
    // makes sure, before the token goes in.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    size_t written = 0;
    while (ok && written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), file_.c_str()) == 0;
    if (!ok) {
        LogError("Failed: cannot write " + file_.string() + ": " + std::strerror(errno));
        ::unlink(temp.c_str());
    }
    return ok;
}

}  // namespace engine
