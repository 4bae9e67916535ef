// Who this player is on the board server: the ID and secret token the server
// gave at registration, the name listed on its boards, and the server that
// gave them. Kept in the data folder in a file that only its owner can read;
// the token is never written to the log.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace engine {

struct BoardIdentity {
    std::string server;  // the board server's address the identity belongs to
    std::string player;
    std::string token;
    std::string name;

    bool Complete() const { return !server.empty() && !player.empty() && !token.empty(); }
};

class BoardIdentityFile {
  public:
    explicit BoardIdentityFile(std::filesystem::path file) : file_(std::move(file)) {}

    // The stored identity, or null when there is none or it cannot be read. A
    // file that others could read is made owner-only again (and logged).
    std::optional<BoardIdentity> Read() const;
    // Writes through a temporary file made owner-only before the token is in
    // it, then renames it over the file. Logs and returns false on failure.
    bool Write(const BoardIdentity& identity) const;

    const std::filesystem::path& Path() const { return file_; }

  private:
    std::filesystem::path file_;
};

}  // namespace engine
