#include "server/board_rules.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

#include "shared/player_name.h"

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
    switch (player_name::Check(name)) {
        case player_name::Problem::None:
            return "";
        case player_name::Problem::Empty:
            return "a name needs at least one character";
        case player_name::Problem::NotUtf8:
            return "a name must be valid UTF-8";
        case player_name::Problem::Unprintable:
            return "a name may hold printable characters only";
        case player_name::Problem::TooLong:
            return "a name is at most " + std::to_string(kMaxPlayerNameCharacters) + " characters";
        case player_name::Problem::EdgeBlank:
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
