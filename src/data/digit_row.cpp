#include "data/digit_row.h"

#include <string>

namespace DigitRow {

std::vector<std::optional<int>> Digits(int score, int digit, bool zeroPad) {
    std::vector<std::optional<int>> slots;
    if (digit <= 0) {
        return slots;
    }
    // Negative values are never shown; treating them as their magnitude keeps
    // the modulo below in 0..9 instead of indexing outside the ten images.
    long long value = score < 0 ? -static_cast<long long>(score) : score;
    const int length = static_cast<int>(std::to_string(value).size());
    slots.resize(static_cast<std::size_t>(digit));
    for (int i = 0; i < digit; ++i) {
        const int d = static_cast<int>(value % 10);
        value /= 10;
        // Only positions left of the number's leading digit can be 0 at or
        // beyond (length - 1), so this blanks exactly the leading positions.
        if (i >= 1 && d == 0 && i >= length - 1 && !zeroPad) {
            slots[static_cast<std::size_t>(i)] = std::nullopt;
        } else {
            slots[static_cast<std::size_t>(i)] = d;
        }
    }
    return slots;
}

}  // namespace DigitRow
