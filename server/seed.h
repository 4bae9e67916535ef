#pragma once

#include <string>

namespace srv {

class Store;

// Loads a seed file (JSON with "apps", "tuning", "common_info", "notices" and
// "boards") into the store. Applying the same file twice changes nothing the
// second time. Returns false with a message that names the offending entry; entries before it stay.
bool ApplySeed(Store& store, const std::string& path, std::string* summary, std::string* error);

}  // namespace srv
