// What the server accepts for a transfer: the ID a player types and the progress
// document a device saves.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz/fuzz_support.h"
#include "server/transfer_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::AsText(data, size));

    if (srv::IsValidTransferId(text)) {
        FUZZ_CHECK(text.size() >= 6 && text.size() <= 10);
    }

    if (srv::DocumentProblem(text).empty()) {
        // A document that is stored can be read back by a device: an object whose
        // text form parses to the same value.
        FUZZ_CHECK(text.size() <= srv::kMaxDocumentBytes);
        const nlohmann::json document = nlohmann::json::parse(text);
        FUZZ_CHECK(document.is_object());
        FUZZ_CHECK(nlohmann::json::parse(document.dump()) == document);
    }
    return 0;
}
