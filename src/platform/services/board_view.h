// What a leaderboard screen shows of one board, as every game-services layer
// answers it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// One line of a board as a leaderboard screen lists it.
struct BoardRow {
    std::int64_t rank = 0;  // players tied on a score share a rank
    std::string name;       // the player's chosen name: plain text, never markup
    std::int64_t score = 0;
};

// A board as read for a screen: its top entries and where this player stands.
struct BoardView {
    std::string board;
    std::vector<BoardRow> top;
    std::optional<std::int64_t> rank;  // this player's, when the server knows it
    std::optional<std::int64_t> best;  // this player's best, when there is one
    std::int64_t players = 0;          // players with a score on the board
    // True when the server could not be asked: the view is the local copy (the
    // player's own best and the entries last read from the server, if any).
    bool offline = false;
};

}  // namespace engine
