#include "server/board_rules.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace srv {
namespace {

std::string Hex(const unsigned char* bytes, size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

std::string RandomHex(size_t bytes) {
    unsigned char buffer[64];
    if (bytes > sizeof buffer || RAND_bytes(buffer, static_cast<int>(bytes)) != 1) {
        throw std::runtime_error("the system's random generator failed");
    }
    return Hex(buffer, bytes);
}

bool IsLowerHex(const std::string& text, size_t length) {
    if (text.size() != length) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Decodes one UTF-8 character at `i`; false for anything malformed (overlong
// forms, surrogates, beyond U+10FFFF, cut short).
bool NextCodePoint(const std::string& text, size_t* i, char32_t* out) {
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(*i);
    size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        *out = lead;
        ++*i;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return false;
    }
    if (*i + length > text.size()) {
        return false;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(*i + k) & 0xC0) != 0x80) {
            return false;
        }
        cp = (cp << 6) | (byte(*i + k) & 0x3F);
    }
    static const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return false;
    }
    *out = cp;
    *i += length;
    return true;
}

bool Unprintable(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) ||  // control characters
           cp == 0x00AD ||                             // soft hyphen
           (cp >= 0x200B && cp <= 0x200F) ||           // zero-width, direction marks
           (cp >= 0x2028 && cp <= 0x202E) ||           // line separators, overrides
           (cp >= 0x2060 && cp <= 0x206F) ||           // invisible operators, isolates
           cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) ||
           (cp & 0xFFFE) == 0xFFFE ||                                           // noncharacters
           (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp >= 0xE0000 && cp <= 0xE007F);  // tags
}

bool Blank(char32_t cp) {
    return cp == ' ' || cp == 0xA0 || cp == 0x3000 || (cp >= 0x2000 && cp <= 0x200A);
}

}  // namespace

std::string BoardIdProblem(const std::string& id) {
    if (id.empty() || id.size() > 100) {
        return "a board ID is 1 to 100 characters";
    }
    for (char c : id) {
        const bool plain =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!plain && c != '.' && c != '_' && c != '-') {
            return "a board ID holds letters, digits, '.', '_' and '-' only";
        }
    }
    return "";
}

std::string PlayerNameProblem(const std::string& name) {
    if (name.empty()) {
        return "a name needs at least one character";
    }
    size_t i = 0;
    int count = 0;
    char32_t first = 0, last = 0;
    while (i < name.size()) {
        char32_t cp = 0;
        if (!NextCodePoint(name, &i, &cp)) {
            return "a name must be valid UTF-8";
        }
        if (Unprintable(cp)) {
            return "a name may hold printable characters only";
        }
        if (++count > kMaxPlayerNameCharacters) {
            return "a name is at most " + std::to_string(kMaxPlayerNameCharacters) + " characters";
        }
        if (count == 1) {
            first = cp;
        }
        last = cp;
    }
    if (Blank(first) || Blank(last)) {
        return "a name may not begin or end with a blank";
    }
    return "";
}

bool ParseScore(const std::string& text, int64_t max, int64_t* score) {
    if (text.empty() || text.size() > 18) {
        return false;
    }
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value > max) {
        return false;
    }
    *score = value;
    return true;
}

bool IsPlayerId(const std::string& text) {
    return IsLowerHex(text, 32);
}
bool IsPlayerToken(const std::string& text) {
    return IsLowerHex(text, 64);
}
std::string NewPlayerId() {
    return RandomHex(16);
}
std::string NewPlayerToken() {
    return RandomHex(32);
}

std::string HashToken(const std::string& token) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest);
    return Hex(digest, sizeof digest);
}

bool SameHash(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string NewPlayerName() {
    unsigned char bytes[2];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        throw std::runtime_error("the system's random generator failed");
    }
    const int number = ((bytes[0] << 8) | bytes[1]) % 10000;
    std::string digits = std::to_string(number);
    return "Climber" + std::string(4 - digits.size(), '0') + digits;
}

}  // namespace srv
