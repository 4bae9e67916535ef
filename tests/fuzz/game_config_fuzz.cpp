// The game's configuration files: the shipped defaults and the player's or
// operator's own config.json, read at start-up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/system/config.h"
#include "platform/system/log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Values from the environment would override what the file says.
    ::clearenv();
    engine::SetStderrLevel(engine::LogLevel::Error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchFile file("tarnhill-fuzz-config");
    const std::string_view text = fuzz::AsText(data, size);
    const std::filesystem::path& path = file.Write(text);

    engine::LogCapture log;
    const bool loaded = engine::Config::Load(path, {});
    if (!loaded) {
        // A file that is refused is named, so that the player or operator can find it.
        FUZZ_CHECK(log.Contains(path.string()));
        return 0;
    }

    // The file loaded: it is a JSON object and its plain text members read back as
    // written. Nested objects flatten to dotted keys, so only undotted top-level
    // names that hold a value are compared.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    FUZZ_CHECK(!doc.is_discarded() && doc.is_object());
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.key().find('.') != std::string::npos || it->is_object()) {
            continue;
        }
        FUZZ_CHECK(engine::Config::Has(it.key()));
        FUZZ_CHECK(engine::Config::SourceOf(it.key()) == "default");
        if (it->is_string()) {
            FUZZ_CHECK(engine::Config::GetString(it.key()) == it->get<std::string>());
        }
        engine::Config::GetInt(it.key(), 0);
        engine::Config::GetBool(it.key(), false);
    }
    engine::Config::Describe();
    return 0;
}
