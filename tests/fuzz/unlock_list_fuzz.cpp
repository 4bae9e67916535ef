// Unlock lists as the settings store keeps them, and as a transfer load brings
// them from another device.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/unlock_list.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::AsText(data, size);
    const int entries = UnlockList::CountEntries(text);
    FUZZ_CHECK(entries == 1 + static_cast<int>(std::count(text.begin(), text.end(), ',')));

    for (const int count : {0, 1, 11, entries, entries + 3}) {
        int open = -1;
        const std::vector<bool> decoded = UnlockList::Decode(text, count, &open);
        FUZZ_CHECK(static_cast<int>(decoded.size()) == count);
        FUZZ_CHECK(open == static_cast<int>(std::count(decoded.begin(), decoded.end(), true)));
        // What a save writes reads back the same.
        const std::string saved = UnlockList::Encode(decoded);
        FUZZ_CHECK(UnlockList::Decode(saved, count) == decoded);

        const std::string longer = UnlockList::Lengthen(text, count);
        FUZZ_CHECK(UnlockList::CountEntries(longer) == std::max(entries, count));
        FUZZ_CHECK(UnlockList::Decode(longer, count) == decoded);
    }
    return 0;
}
