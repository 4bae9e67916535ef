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

// The fields of a multipart/form-data body whose Content-Type is `contentType`
// (which names the boundary). A field given twice, a part without a name or a
// body that does not end with the closing boundary is refused.
std::optional<std::map<std::string, std::string>> ParseMultipartForm(std::string_view body,
                                                                     std::string_view contentType);

// Whether a Content-Type names a multipart form.
bool IsMultipartForm(std::string_view contentType);

}  // namespace srv
