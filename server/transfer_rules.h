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
// that a device could load again are kept: a JSON object of plain UTF-8 text.
std::string DocumentProblem(const std::string& document);

}  // namespace srv
