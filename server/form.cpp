#include "server/form.h"

#include <strings.h>

#include "shared/hex_digit.h"

namespace srv {

std::optional<std::string> UrlDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = shared::HexDigit(text[i + 1]);
            const int low = shared::HexDigit(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::map<std::string, std::string>> ParseForm(std::string_view body) {
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        const std::string_view pair = body.substr(start, end - start);
        if (!pair.empty()) {
            const size_t equals = pair.find('=');
            auto key = UrlDecode(pair.substr(0, equals));
            auto value = UrlDecode(equals == std::string_view::npos ? std::string_view()
                                                                    : pair.substr(equals + 1));
            if (!key || !value || key->empty()) {
                return std::nullopt;
            }
            if (!fields.emplace(std::move(*key), std::move(*value)).second) {
                return std::nullopt;
            }
        }
        start = end + 1;
    }
    return fields;
}

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The value of parameter `name` in a header value such as
// `form-data; name="x"` or `multipart/form-data; boundary=y`, unquoted.
std::optional<std::string> HeaderParameter(std::string_view value, std::string_view name) {
    size_t start = value.find(';');
    while (start != std::string_view::npos) {
        const size_t end = value.find(';', start + 1);
        const std::string_view item = Trim(value.substr(
            start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1));
        start = end;
        const size_t equals = item.find('=');
        if (equals == std::string_view::npos || !SameWord(Trim(item.substr(0, equals)), name)) {
            continue;
        }
        std::string_view text = Trim(item.substr(equals + 1));
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
            text = text.substr(1, text.size() - 2);
        }
        return std::string(text);
    }
    return std::nullopt;
}

}  // namespace

bool IsMultipartForm(std::string_view contentType) {
    constexpr std::string_view kType = "multipart/form-data";
    return contentType.size() >= kType.size() &&
           SameWord(contentType.substr(0, kType.size()), kType);
}

std::optional<std::map<std::string, std::string>> ParseMultipartForm(std::string_view body,
                                                                     std::string_view contentType) {
    const auto boundary = HeaderParameter(contentType, "boundary");
    if (!IsMultipartForm(contentType) || !boundary || boundary->empty() || boundary->size() > 70) {
        return std::nullopt;
    }
    const std::string delimiter = "--" + *boundary;
    size_t at = body.find(delimiter);
    if (at == std::string_view::npos || (at != 0 && (at < 2 || body.substr(at - 2, 2) != "\r\n"))) {
        return std::nullopt;
    }
    at += delimiter.size();
    std::map<std::string, std::string> fields;
    while (true) {
        if (body.substr(at, 2) == "--") {
            return fields;
        }
        if (body.substr(at, 2) != "\r\n") {
            return std::nullopt;
        }
        at += 2;
        const size_t headersEnd = body.find("\r\n\r\n", at);
        if (headersEnd == std::string_view::npos) {
            return std::nullopt;
        }
        std::optional<std::string> name;
        std::string_view headers = body.substr(at, headersEnd - at);
        while (!headers.empty()) {
            const size_t lineEnd = headers.find("\r\n");
            const std::string_view line = headers.substr(0, lineEnd);
            headers = lineEnd == std::string_view::npos ? std::string_view()
                                                        : headers.substr(lineEnd + 2);
            const size_t colon = line.find(':');
            if (colon != std::string_view::npos &&
                SameWord(Trim(line.substr(0, colon)), "Content-Disposition")) {
                name = HeaderParameter(line.substr(colon + 1), "name");
            }
        }
        at = headersEnd + 4;
        const size_t next = body.find("\r\n" + delimiter, at);
        if (next == std::string_view::npos || !name || name->empty()) {
            return std::nullopt;
        }
        if (!fields.emplace(std::move(*name), std::string(body.substr(at, next - at))).second) {
            return std::nullopt;
        }
        at = next + 2 + delimiter.size();
    }
}

}  // namespace srv
