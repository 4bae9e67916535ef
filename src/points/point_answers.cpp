
#include "points/point_answers.h"

#include <cctype>
#include <charconv>
#include <system_error>

#include "shared/hex_digit.h"

namespace points {

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::optional<int> DecimalInteger(std::string_view text) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool IsErrorAnswer(std::string_view answer) {
    return answer.find("Error") != std::string_view::npos;
}

std::string UrlEscape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string UrlDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = shared::HexDigit(text[i + 1]);
            const int lo = shared::HexDigit(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i] == '+' ? ' ' : text[i];
    }
    return out;
}

std::string HostOf(std::string_view url) {
    const std::size_t start = url.find("://");
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t from = start + 3;
    const std::size_t end = url.find_first_of("/?#", from);
    return std::string(
        url.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
}

}  // namespace points

PlumoMessage PlumoMessage::Parse(std::string_view address) {
    PlumoMessage message;
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos) {
        return message;
    }
    message.scheme = std::string(address.substr(0, colon));
    std::string_view rest = address.substr(colon + 1);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
    }
    rest = rest.substr(0, rest.find('#'));
    const std::size_t query = rest.find('?');
    message.path = std::string(rest.substr(0, query));
    while (!message.path.empty() && message.path.back() == '/') {
        message.path.pop_back();
    }
    if (query == std::string_view::npos) {
        return message;
    }
    std::string_view pairs = rest.substr(query + 1);
    while (!pairs.empty()) {
        const std::size_t amp = pairs.find('&');
        const std::string_view pair = pairs.substr(0, amp);
        if (!pair.empty()) {
            const std::size_t eq = pair.find('=');
            const std::string value = eq == std::string_view::npos
                                          ? std::string()
                                          : points::UrlDecode(pair.substr(eq + 1));
            message.args.try_emplace(points::UrlDecode(pair.substr(0, eq)), value);
        }
        if (amp == std::string_view::npos) {
            break;
        }
        pairs.remove_prefix(amp + 1);
    }
    return message;
}
