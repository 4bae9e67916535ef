// Which digit image each slot of a digit row shows. Slot 0 is the ones digit,
// slot 1 the tens, and so on to the left; a slot with no value shows nothing.
#pragma once

#include <optional>
#include <vector>

namespace DigitRow {

// The images for `score` over `digit` slots. Leading positions are blank, or
// "0" when `zeroPad` is set; the value 0 shows a single "0" in slot 0. A value
// with more digits than slots shows its lowest `digit` digits, zeros included.
// Nothing for `digit` <= 0.
std::vector<std::optional<int>> Digits(int score, int digit, bool zeroPad);

}  // namespace DigitRow
