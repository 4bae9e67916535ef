// The game's configuration: server addresses, store and partner pages, service
// IDs and secrets. None of these live in code. They are read, later sources
// winning, from:
//   1. assets/config/default.json, shipped with the game (local-development
//      values: every address points at the local server, secrets are empty or
//      development placeholders);
//   2. <data-dir>/config.json, the operator's or player's own file (optional);
//   3. the environment: TARNHILL_<KEY>, where KEY is the key in upper case with
//      every character other than a letter or digit turned into "_"
//      (LauncherURL -> TARNHILL_LAUNCHERURL, PlumoSecrets.AppSecret ->
//      TARNHILL_PLUMOSECRETS_APPSECRET). Only keys that a file defines can be
//      overridden this way.
// Nested JSON objects are flattened into dotted keys ("FullAd.Android.AppId").
// Values that hold secrets are never written to the log; Describe() masks them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class Config {
  public:
    // Reads the shipped defaults, then the optional user file, then the
    // environment. A missing or malformed default file, or a malformed user file,
    // is logged and returns false; what could be read stays in force.
    static bool Load(const std::filesystem::path& defaultFile,
                     const std::filesystem::path& userFile);
    // Load(<assets>/config/default.json, <data-dir>/config.json).
    static bool LoadStandard();
    static void Clear();

    static bool Has(std::string_view key);
    // Text of a value (numbers and booleans in their JSON form); the fallback
    // when the key is absent.
    static std::string GetString(std::string_view key, std::string_view fallback = "");
    static int GetInt(std::string_view key, int fallback = 0);
    static bool GetBool(std::string_view key, bool fallback = false);
    // For tests and tools: sets a value as if read last.
    static void Set(std::string_view key, std::string_view value);

    // "default", "user", "environment", "set" or "" for an absent key.
    static std::string SourceOf(std::string_view key);
    // Keys whose values are secret: those naming a secret, password or salt.
    static bool IsSecret(std::string_view key);
    static std::string EnvironmentName(std::string_view key);
    // One "key = value (source)" line per key, secrets shown as "<set>" or
    // "<empty>", for a start-up log and support.
    static std::string Describe();
};

}  // namespace engine
