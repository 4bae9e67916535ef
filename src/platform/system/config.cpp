/*
 * Builds one flat table of dotted keys from two JSON files and the environment, and answers typed
 * lookups from it. Load() empties the table, then applies the default file, the user file and the
 * environment, each overwriting what came before. Values are kept as text with their source and
 * parsed at each typed read. Those given through Set() last until the same key is set again or the
 * table is cleared or reloaded.
 */
#include "platform/system/config.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/system/files.h"
#include "platform/system/log.h"
#include "shared/json_depth.h"

namespace engine {

namespace {

struct Entry {
    std::string value;
    std::string source;
};

// The transparent comparator lets find() take a string_view without building a string.
std::map<std::string, Entry, std::less<>> gValues;

void Flatten(const nlohmann::json& node, const std::string& prefix, const std::string& source) {
    for (auto it = node.begin(); it != node.end(); ++it) {
        // {"audio": {"volume": 5}} gives the key "audio.volume" with the text "5". Only leaves are
        // stored, so a user file replaces just the values it names.
        const std::string key = prefix.empty() ? it.key() : prefix + "." + it.key();
        if (it->is_object()) {
            Flatten(*it, key, source);
        } else if (it->is_string()) {
            gValues[key] = Entry{it->get<std::string>(), source};
        } else if (it->is_null()) {
            // A null still makes the key present: Has() is true and GetString() returns empty
            // text, not the fallback.
            gValues[key] = Entry{"", source};
        } else {
            // Numbers, booleans and arrays keep their JSON text, such as "true" or "[1,2]".
            gValues[key] = Entry{it->dump(), source};
        }
    }
}

// Returns false for a file that exists but cannot be used.
bool ReadFile(const std::filesystem::path& file, const std::string& source, bool required) {
    std::string text;
    if (!Files::ReadFile(file, text)) {
        // A missing optional file counts as success; one that exists but can't be read does not.
        if (required || std::filesystem::exists(file)) {
            LogError("Error: configuration file " + file.string() + " cannot be read");
            return false;
        }
        return true;
    }
    bool tooDeep = false;
    nlohmann::json doc = shared::ParseJsonWithDepthCap(text, &tooDeep);
    if (tooDeep) {
        LogError("Error: configuration file " + file.string() +
                 " nests objects or arrays deeper than " + std::to_string(shared::kMaxJsonNesting) +
                 " levels; its values are ignored");
        return false;
    }
    if (doc.is_discarded() || !doc.is_object()) {
        LogError("Error: configuration file " + file.string() +
                 " is not a JSON object; its values are ignored");
        return false;
    }
    // Reached only after both checks, so a rejected file adds no keys.
    Flatten(doc, "", source);
    return true;
}

void ApplyEnvironment() {
    // Only keys already in the table are looked up, so a variable can override a value but not
    // introduce one.
    for (auto& [key, entry] : gValues) {
        const std::string name = Config::EnvironmentName(key);
        if (const char* value = std::getenv(name.c_str()); value != nullptr) {
            entry = Entry{value, "environment"};
        }
    }
}

std::string Lower(std::string_view text) {
    std::string out(text);
    // The unsigned parameter matters: std::tolower is undefined for negative values other than
    // EOF.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

bool Config::Load(const std::filesystem::path& defaultFile, const std::filesystem::path& userFile) {
    gValues.clear();
    const bool defaults = ReadFile(defaultFile, "default", true);
    // Read even when the default file failed, so its values are still available although Load()
    // returns false.
    const bool user = userFile.empty() || ReadFile(userFile, "user", false);
    ApplyEnvironment();
    return defaults && user;
}

bool Config::LoadStandard() {
    return Load(Files::AssetsDir() / "config" / "default.json", Files::DataDir() / "config.json");
}

void Config::Clear() {
    gValues.clear();
}

bool Config::Has(std::string_view key) {
    return gValues.find(key) != gValues.end();
}

std::string Config::GetString(std::string_view key, std::string_view fallback) {
    auto it = gValues.find(key);
    return it != gValues.end() ? it->second.value : std::string(fallback);
}

int Config::GetInt(std::string_view key, int fallback) {
    auto it = gValues.find(key);
    if (it == gValues.end()) {
        return fallback;
    }
    char* end = nullptr;
    const long v = std::strtol(it->second.value.c_str(), &end, 10);
    // The whole text has to be a number: "12" gives 12, while "12px", "3.5" and empty text give
    // the fallback with a warning.
    if (end == it->second.value.c_str() || *end != '\0') {
        LogWarning("Configuration value " + std::string(key) + " is not a whole number");
        return fallback;
    }
    return static_cast<int>(v);
}

bool Config::GetBool(std::string_view key, bool fallback) {
    auto it = gValues.find(key);
    if (it == gValues.end()) {
        return fallback;
    }
    const std::string v = Lower(it->second.value);
    if (v == "true" || v == "1" || v == "yes" || v == "on") {
        return true;
    }
    // Empty text, and so a JSON null, reads as false; an unknown word gives the fallback without a
    // warning.
    if (v == "false" || v == "0" || v == "no" || v == "off" || v.empty()) {
        return false;
    }
    return fallback;
}

void Config::Set(std::string_view key, std::string_view value) {
    gValues[std::string(key)] = Entry{std::string(value), "set"};
}

std::string Config::SourceOf(std::string_view key) {
    auto it = gValues.find(key);
    return it != gValues.end() ? it->second.source : std::string();
}

bool Config::IsSecret(std::string_view key) {
    const std::string k = Lower(key);
    // Matches anywhere in the key and in either case, so "store.PasswordHint" counts too.
    return k.find("secret") != std::string::npos || k.find("password") != std::string::npos ||
           k.find("salt") != std::string::npos;
}

std::string Config::EnvironmentName(std::string_view key) {
    std::string name = "TARNHILL_";
    for (const unsigned char c : key) {
        // Every character that is not a letter or digit becomes an underscore: "audio.volume" ends
        // in AUDIO_VOLUME, and "audio-volume" would share that variable.
        name.push_back(std::isalnum(c) ? static_cast<char>(std::toupper(c)) : '_');
    }
    return name;
}

std::string Config::Describe() {
    std::string out;
    for (const auto& [key, entry] : gValues) {
        std::string shown = entry.value;
        if (IsSecret(key)) {
            // A secret shows only whether it has a value, which keeps its text out of the
            // description.
            shown = entry.value.empty() ? "<empty>" : "<set>";
        }
        out += key + " = " + shown + " (" + entry.source + ")\n";
    }
    return out;
}

}  // namespace engine
