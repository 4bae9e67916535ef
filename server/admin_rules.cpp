#include "server/admin_rules.h"

#include <nlohmann/json.hpp>

namespace srv {

static bool Plain(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string BundleProblem(const std::string& bundle) {
    if (bundle.empty() || bundle.size() > 128) {
        return "a bundle is 1 to 128 characters";
    }
    for (char c : bundle) {
        if (!Plain(c) && c != '.' && c != '_' && c != '-') {
            return "a bundle holds letters, digits, '.', '_' and '-' only";
        }
    }
    return "";
}

std::string OsProblem(const std::string& os) {
    // The platform name becomes part of JSON member names (AndroidID, ...).
    if (os.empty() || os.size() > 32) {
        return "a platform name is 1 to 32 characters";
    }
    for (char c : os) {
        if (!Plain(c)) {
            return "a platform name holds letters and digits only, for example Android";
        }
    }
    return "";
}

std::string PathProblem(const std::string& path) {
    if (path.size() > 64) {
        return "a page folder is at most 64 characters";
    }
    for (char c : path) {
        if (!Plain(c) && c != '_' && c != '-') {
            return "a page folder holds letters, digits, '_' and '-' only";
        }
    }
    return "";
}

std::string VersionProblem(const std::string& version) {
    // The game removes the dots and compares the rest as a decimal number.
    if (version.empty() || version.size() > 32) {
        return "a version is 1 to 32 characters, for example 1.2.0";
    }
    bool digit = false;
    for (char c : version) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != '.') {
            return "a version holds digits and dots only, for example 1.2.0";
        }
    }
    return digit ? "" : "a version needs at least one digit";
}

std::string LinkProblem(const std::string& link) {
    // The game opens the link in a browser; only web addresses belong there.
    if (link.rfind("https://", 0) != 0 && link.rfind("http://", 0) != 0) {
        return "a link starts with https:// or http://";
    }
    if (link.size() > 2048) {
        return "a link is at most 2048 characters";
    }
    for (unsigned char c : link) {
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '<' || c == '>') {
            return "a link may not hold blanks, quotes or control characters";
        }
    }
    return "";
}

std::string TextProblem(const std::string& text, const char* what) {
    if (text.size() > 4000) {
        return std::string(what) + " is longer than 4000 bytes";
    }
    // Checked the same way the answers are written, so a text that passes here can
    // always be sent.
    try {
        (void)nlohmann::json(text).dump();
    } catch (const nlohmann::json::exception&) {
        return std::string(what) + " is not valid UTF-8";
    }
    return "";
}

bool ParseBool(const std::string& text, bool* value) {
    std::string lower;
    for (char c : text) {
        lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    if (lower == "true" || lower == "yes" || lower == "on" || lower == "1") {
        *value = true;
        return true;
    }
    if (lower == "false" || lower == "no" || lower == "off" || lower == "0") {
        *value = false;
        return true;
    }
    return false;
}

}  // namespace srv
