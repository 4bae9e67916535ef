// Passwords, tokens and secrets of the point service, all through libsodium:
// passwords as Argon2id strings, tokens and sign-in codes from the system's
// random source, and what the database keeps of a token or a secret (its
// SHA-256, so that a copy of the database signs nobody in).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "server/points/game_request.h"

namespace srv::points {

// How hard a password hash is: the operation and memory limits of Argon2id.
// Interactive is libsodium's recommendation for sign-in; tests use Minimum.
struct PasswordCost {
    unsigned long long ops;
    size_t memoryBytes;
    static PasswordCost Interactive();
    static PasswordCost Minimum();
};

// The "$argon2id$..." string to store; nothing when libsodium could not get the
// memory.
std::optional<std::string> HashPassword(const std::string& password, PasswordCost cost);
// True when the password matches the stored string (in constant time).
bool VerifyPassword(const std::string& stored, const std::string& password);

// `length` random letters and digits.
std::string RandomAlphanumeric(size_t length);
// Lowercase hex SHA-256 of the text.
std::string Sha256Hex(const std::string& text);

inline constexpr size_t kTokenLength = 48;

}  // namespace srv::points
