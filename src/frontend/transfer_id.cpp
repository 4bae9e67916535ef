/*
 * Filters typed UTF-8 into an ID of ASCII letters and digits. Append decodes one code point at a
 * time and passes it through Accepted, then stores or refuses it. Each stored character is one
 * byte, which the length checks and Backspace rely on.
 */
#include "frontend/transfer_id.h"

namespace TransferId {

namespace {

// The next code point of `text` from `at`, advancing `at`; a malformed
// sequence yields U+FFFD and skips one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    int length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        ++at;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text must be caught before its missing bytes are read.
    if (at + static_cast<std::size_t>(length) > text.size()) {
        ++at;
        return 0xFFFD;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) {
            // Stepping past the lead alone lets a valid character right after it still be read.
            ++at;
            return 0xFFFD;
        }
        // EF BC A1 gives 0xF, 0x3FC, then 0xFF21.
        value = (value << 6) | (next & 0x3F);
    }
    at += static_cast<std::size_t>(length);
    return value;
}

}  // namespace

char Accepted(char32_t c) {
    // Full-width forms (U+FF10..FF19, U+FF21..FF3A, U+FF41..FF5A) sit at a
    // fixed distance from their ASCII letters and digits.
    if (c >= 0xFF10 && c <= 0xFF5A) {
        // U+FF21 becomes 0x41, 'A'; U+FF20 becomes '@', which the tests below refuse.
        c -= 0xFEE0;
    }
    const bool digit = c >= U'0' && c <= U'9';
    const bool upper = c >= U'A' && c <= U'Z';
    const bool lower = c >= U'a' && c <= U'z';
    return digit || upper || lower ? static_cast<char>(c) : '\0';
}

bool Append(std::string& id, std::string_view typed) {
    bool refused = false;
    std::size_t at = 0;
    while (at < typed.size()) {
        const char accepted = Accepted(NextCodePoint(typed, at));
        if (accepted == '\0' || static_cast<int>(id.size()) >= kMaxLength) {
            // Later characters still get their turn: "a-b" adds "ab" and returns true.
            refused = true;
            continue;
        }
        id += accepted;
    }
    return refused;
}

void Backspace(std::string& id) {
    if (!id.empty()) {
        id.pop_back();
    }
}

bool LongEnough(const std::string& id) {
    return static_cast<int>(id.size()) >= kMinLength;
}

}  // namespace TransferId
