#include "server/db_url.h"

namespace srv {

std::optional<DbUrl> DbUrl::Parse(const std::string& text, std::string* error) {
    DbUrl url;
    if (text.rfind("sqlite:", 0) == 0) {
        url.kind = Kind::Sqlite;
        url.target = text.substr(7);
        // Accept the URI-like spelling sqlite://PATH as well.
        if (url.target.rfind("//", 0) == 0) {
            url.target = url.target.substr(2);
        }
        if (url.target.empty()) {
            *error = "sqlite: needs a file path, for example sqlite:tarnhill.db";
            return std::nullopt;
        }
        return url;
    }
    if (text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0) {
        url.kind = Kind::Postgres;
        url.target = text;
        return url;
    }
    *error = "unknown database address \"" + RedactDbUrl(text) +
             "\" (use sqlite:PATH or postgresql://...)";
    return std::nullopt;
}

std::string RedactDbUrl(const std::string& text) {
    const size_t scheme = text.find("://");
    if (scheme == std::string::npos) {
        return text;
    }
    const size_t authority = scheme + 3;
    const size_t at = text.find('@', authority);
    const size_t slash = text.find('/', authority);
    std::string out = text;
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
        const size_t colon = text.find(':', authority);
        if (colon != std::string::npos && colon < at) {
            out = text.substr(0, colon + 1) + "***" + text.substr(at);
        }
    }
    // Passwords may also come as a query parameter.
    const size_t password = out.find("password=");
    if (password != std::string::npos) {
        size_t end = out.find('&', password);
        out = out.substr(0, password + 9) + "***" +
              (end == std::string::npos ? std::string() : out.substr(end));
    }
    return out;
}

}  // namespace srv
