#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace srv {

// Decodes one application/x-www-form-urlencoded value: "+" is a blank, "%XX" a byte.
// A stray "%" or a bad hex digit makes the whole value unreadable.
std::optional<std::string> UrlDecode(std::string_view text);

// The fields of a URL-encoded form body. A field given twice is refused: which copy
// a handler would use is ambiguous, and the game never sends one twice.
std::optional<std::map<std::string, std::string>> ParseForm(std::string_view body);

}  // namespace srv
