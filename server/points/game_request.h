// What the point service reads from outside before anything touches the
// database: the game's form, the portal's cookie, and the secrets' shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace srv::points {

inline constexpr size_t kAppSecretLength = 16;
inline constexpr size_t kMissionSecretLength = 32;
// Actions a single report may add; the game sends 0 or 1.
inline constexpr int64_t kMaxCount = 1000;

// Whether a text is an app secret (16 ASCII letters and digits) or a mission
// secret (32).
bool IsSecret(std::string_view text, size_t length);

// The game's form on "mysql/post_zelvodata_v2.php", read: its fields, with
// "Token" (the sign-in token) after the fields the game has always sent.
struct GameRequest {
    std::string mode;  // "Complete", "Yet" or "Action"
    std::string appSecret;
    std::string missionSecret;  // empty for "Yet"
    std::string userId;
    std::string token;
    int64_t count = 0;  // "Action" only
};
// The request, or nothing with the "Error" text to answer.
std::optional<GameRequest> ReadGameRequest(std::string_view body, std::string* error);

// A form's field, or empty.
std::string FormValue(const std::map<std::string, std::string>& form, const char* name);

// One cookie of a Cookie header, or empty.
std::string CookieValue(std::string_view header, std::string_view name);

// The service day of a moment, "YYYY-MM-DD", in a day that starts at midnight
// `offsetSeconds` from UTC.
std::string ServiceDay(int64_t unixSeconds, int64_t offsetSeconds);

}  // namespace srv::points
