// The rules of the transfer screen's ID entry: 6 to 10 half-width letters and
// digits. Characters outside that set are refused as they are typed; the
// full-width letters and digits a Japanese input method produces are taken as
// their half-width forms, since they are the same keys to the player.
#pragma once

#include <string>
#include <string_view>

namespace TransferId {

inline constexpr int kMinLength = 6;
inline constexpr int kMaxLength = 10;

// The half-width letter or digit that the code point stands for, or 0 when
// the entry refuses it.
char Accepted(char32_t codePoint);

// Adds what the entry takes of `typed` (UTF-8) to `id`, up to kMaxLength.
// Returns true when something was refused (a character outside the set, or
// one past the length).
bool Append(std::string& id, std::string_view typed);

// Removes the last character, if any.
void Backspace(std::string& id);

// An upload needs at least kMinLength characters.
bool LongEnough(const std::string& id);

}  // namespace TransferId
