#include "server/transfer_rules.h"

#include <nlohmann/json.hpp>

namespace srv {

bool IsValidTransferId(const std::string& id) {
    if (id.size() < 6 || id.size() > 10) {
        return false;
    }
    for (char c : id) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum) {
            return false;
        }
    }
    return true;
}

std::string DocumentProblem(const std::string& document) {
    if (document.empty()) {
        return "empty document";
    }
    if (document.size() > kMaxDocumentBytes) {
        return "document larger than 64 KiB";
    }
    // The parser rejects invalid UTF-8 inside strings, and a document that is not
    // an object could never be read back into the settings store.
    const auto parsed = nlohmann::json::parse(document, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return "document is not a JSON object";
    }
    return "";
}

}  // namespace srv
