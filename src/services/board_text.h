// Texts of the leaderboard and name screens that come from players: a name
// checked as the board server checks it, and a name cut to the room a label
// has for it.
#pragma once

#include <string>
#include <string_view>

#include "shared/player_name.h"

namespace board_text {

// What is wrong with a name, by the board server's rules: 1 to 20 characters
// of valid UTF-8, printable (no control, line-separator, direction-override or
// invisible formatting characters), not beginning or ending with a blank.
enum class NameProblem { None, Empty, TooLong, NotUtf8, Unprintable, EdgeBlank };
constexpr int kMaxNameCharacters = player_name::kMaxCharacters;

NameProblem CheckName(std::string_view name);
// The message shown for a problem, in the language given ("Japanese" or not).
std::string NameProblemMessage(NameProblem problem, bool japanese);

// Characters (code points) of valid UTF-8; invalid bytes count one each.
int CharacterCount(std::string_view text);
// The text without its last character.
std::string DropLastCharacter(std::string_view text);
// Keeps the printable characters of typed text (an input method may hand over
// control or invisible characters).
std::string PrintableOnly(std::string_view text);

// The width of a line of text in the game's font, in units of the font size:
// exact for ASCII, and taking every other character as a full square, which
// is the widest any of them is.
float TextWidth(std::string_view text);
// The text, or as much of it as fits in `widthInFontSizes` followed by "…".
std::string FitWidth(std::string_view text, float widthInFontSizes);

}  // namespace board_text
