// What a player's name on the leaderboards may be: 1 to 20 characters of
// valid UTF-8, printable (no control, line-separator, direction-override or
// invisible formatting characters), not beginning or ending with a blank.
// Markup is allowed and is only ever shown as text. The board server refuses
// other names, and the game checks a name the same way before sending it.
#pragma once

#include <cstddef>
#include <string_view>

namespace player_name {

constexpr int kMaxCharacters = 20;

enum class Problem { None, Empty, TooLong, NotUtf8, Unprintable, EdgeBlank };

// The first problem met reading the name from its start.
Problem Check(std::string_view name);

// Decodes one UTF-8 character at `*i` and moves past it; false for anything
// malformed (overlong forms, surrogates, beyond U+10FFFF, cut short).
bool NextCodePoint(std::string_view text, std::size_t* i, char32_t* out);
// Characters a name may not hold.
bool Unprintable(char32_t cp);
// Blanks a name may not begin or end with.
bool Blank(char32_t cp);

}  // namespace player_name
