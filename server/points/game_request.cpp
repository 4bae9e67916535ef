#include "server/points/game_request.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "server/form.h"

namespace srv::points {

namespace {

std::optional<int64_t> ReadCount(const std::string& text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > kMaxCount) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string FormValue(const std::map<std::string, std::string>& form, const char* name) {
    auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
}

std::string CookieValue(std::string_view header, std::string_view name) {
    std::string_view rest = header;
    while (!rest.empty()) {
        const size_t semi = rest.find(';');
        std::string_view pair = rest.substr(0, semi);
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        while (!pair.empty() && pair.front() == ' ') {
            pair.remove_prefix(1);
        }
        const size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
            return std::string(pair.substr(eq + 1));
        }
    }
    return "";
}

std::string ServiceDay(int64_t unixSeconds, int64_t offsetSeconds) {
    const std::time_t shifted = static_cast<std::time_t>(unixSeconds + offsetSeconds);
    std::tm parts{};
    gmtime_r(&shifted, &parts);
    char text[48];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday);
    return text;
}

std::optional<GameRequest> ReadGameRequest(std::string_view body, std::string* error) {
    const auto form = ParseForm(body);
    if (!form) {
        *error = "Error: the form cannot be read";
        return std::nullopt;
    }
    GameRequest game;
    game.mode = FormValue(*form, "mode");
    game.appSecret = FormValue(*form, "AppSecret");
    game.missionSecret = FormValue(*form, "MissionSecret");
    game.userId = FormValue(*form, "UserId");
    game.token = FormValue(*form, "Token");
    if (game.mode != "Complete" && game.mode != "Yet" && game.mode != "Action") {
        *error = "Error: unknown mode";
        return std::nullopt;
    }
    if (!IsSecret(game.appSecret, kAppSecretLength)) {
        *error = "Error: unknown app";
        return std::nullopt;
    }
    if (game.mode != "Yet" && !IsSecret(game.missionSecret, kMissionSecretLength)) {
        *error = "Error: unknown mission";
        return std::nullopt;
    }
    if (game.mode == "Action") {
        const auto count = ReadCount(FormValue(*form, "Count"));
        if (!count) {
            *error = "Error: Count must be a whole number from 0 to " + std::to_string(kMaxCount);
            return std::nullopt;
        }
        game.count = *count;
    }
    if (game.userId.empty() || game.token.empty()) {
        *error = "Error: not signed in";
        return std::nullopt;
    }
    return game;
}

bool IsSecret(std::string_view text, size_t length) {
    if (text.size() != length) {
        return false;
    }
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

}  // namespace srv::points
