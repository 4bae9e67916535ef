// Readers of what the point service sends back: its plain-text answers, and
// the messages its portal pages send by navigating to the web view's message
// scheme ("scheme://path?name=value&..."). No dependencies, so the fuzz
// harness builds them alone.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace points {

// A decimal integer and nothing else (blanks around it and a leading "+" are
// allowed); nothing for any other text or one out of int's range.
std::optional<int> DecimalInteger(std::string_view text);

// The service reports a failure by an answer containing "Error" anywhere.
bool IsErrorAnswer(std::string_view answer);

// Percent-encoding of everything but the unreserved characters of an address.
std::string UrlEscape(std::string_view text);
// "%XX" and "+" undone; a "%" not followed by two hex digits stays as it is.
std::string UrlDecode(std::string_view text);

// The host name with its port of an address: what lies between "://" and the
// next "/", "?" or "#"; empty without "://".
std::string HostOf(std::string_view url);

}  // namespace points

// What a page's message address says. The path is the part after "://" up to
// the query, without trailing slashes; the arguments are the query's pairs,
// decoded, the first of a repeated name winning.
struct PlumoMessage {
    std::string scheme;
    std::string path;
    std::map<std::string, std::string> args;
    static PlumoMessage Parse(std::string_view address);
};
