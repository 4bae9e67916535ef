// The leaderboards as this machine keeps them, in one JSON file of the data
// folder: for every board the player's best, last score and number of reports,
// what the board server has taken, and the board as last read from it. The
// local game-services layer keeps its boards here; the networked one keeps its
// offline copy here, so that nothing reported while the server is away is lost.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/services/board_view.h"

namespace engine {

struct LeaderboardEntry {
    std::int64_t best = 0;
    std::int64_t last = 0;
    int reports = 0;
    // The highest best the board server has taken, or -1 while it has taken
    // none; a best above it is still to be sent.
    std::int64_t sent = -1;
    // The board as last read from the server, shown while it cannot be reached.
    std::optional<BoardView> seen;

    bool Pending() const { return reports > 0 && best > sent; }
};

class LeaderboardFile {
  public:
    // Reads the file if there is one; an unreadable file is logged and the
    // boards start empty (the file is replaced at the next save).
    explicit LeaderboardFile(std::filesystem::path file);

    // One more score for the board: the best rises if it is higher.
    LeaderboardEntry& Record(const std::string& board, std::int64_t score);
    // The board's entry, made empty when missing.
    LeaderboardEntry& At(const std::string& board) { return entries_[board]; }
    const LeaderboardEntry* Find(const std::string& board) const;

    // Writes every board through a temporary file; logs and returns false when
    // it cannot.
    bool Save() const;

    const std::map<std::string, LeaderboardEntry>& Entries() const { return entries_; }
    const std::filesystem::path& Path() const { return file_; }

  private:
    void Load();

    std::filesystem::path file_;
    std::map<std::string, LeaderboardEntry> entries_;
};

}  // namespace engine
