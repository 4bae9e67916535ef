#pragma once

#include <cstddef>
#include <string>

namespace srv {

// Transfer IDs are what players type on the transfer screen: 6 to 10 ASCII
// letters and digits. Anything else is refused before it reaches storage.
bool IsValidTransferId(const std::string& id);

// A progress document is a little over a kilobyte; 64 KiB leaves ample room while
// keeping one client from filling the database.
inline constexpr size_t kMaxDocumentBytes = 64 * 1024;

// Why a document cannot be stored, or an empty string when it can. Only documents
// that a device could load again are kept: a JSON object of plain UTF-8 text
// with the members the game writes, each of its type -- the totals, the stage
// array of step, turn and play counts with the lanes' clear marks, the unlock
// lists of "True"/"False" words and the look choices. Members the game does
// not know are ignored, as the game ignores them. The sizes are bounded
// loosely rather than by this version's tables, so that a later version with
// more stages or items can still save.
std::string DocumentProblem(const std::string& document);

// The loose bounds: stages in the array, entries in an unlock list, and the
// largest look choice.
inline constexpr size_t kMaxDocumentStages = 64;
inline constexpr size_t kMaxListEntries = 256;
inline constexpr int kMaxLookChoice = 255;

}  // namespace srv
