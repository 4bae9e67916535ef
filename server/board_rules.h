#pragma once

#include <cstdint>
#include <string>

#include "shared/player_name.h"

namespace srv {

// What the leaderboards accept. Each *Problem returns an empty string when the
// value is fine, else what is wrong, in words fit for the operator or the client.

// Reports above a board's own maximum are refused; a board made without one
// gets this.
constexpr int64_t kDefaultBoardMax = 1'000'000'000;
// Scores stay exact as JSON numbers in any client (2^53 - 1).
constexpr int64_t kLargestBoardMax = 9'007'199'254'740'991;
constexpr int kMaxPlayerNameCharacters = player_name::kMaxCharacters;
constexpr int kDefaultTopCount = 10;
constexpr int kMaxTopCount = 100;

// A board ID as the game's configuration names it: 1 to 100 letters, digits,
// '.', '_' and '-'.
std::string BoardIdProblem(const std::string& id);
// A display name: 1 to 20 characters of valid UTF-8, printable (no control,
// line-separator, direction-override or invisible formatting characters), not
// beginning or ending with a blank. Markup is allowed and is only ever text.
std::string PlayerNameProblem(const std::string& name);

// A whole number from 0 to `max`, written in decimal digits only.
bool ParseScore(const std::string& text, int64_t max, int64_t* score);

// Player IDs and tokens are random, lowercase hex (16 and 32 bytes).
bool IsPlayerId(const std::string& text);
bool IsPlayerToken(const std::string& text);
std::string NewPlayerId();
std::string NewPlayerToken();
// Lowercase hex SHA-256 of the token, as stored.
std::string HashToken(const std::string& token);
// Compares two hashes in time that does not depend on where they differ.
bool SameHash(const std::string& a, const std::string& b);
// A name for a player who has not chosen one: "Climber" and four digits.
std::string NewPlayerName();

}  // namespace srv
