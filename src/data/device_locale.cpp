/*
 * Turns the system language name the device reports into a locale tag by looking it up in a small
 * fixed table.
 */
#include "data/device_locale.h"

#include <array>
#include <utility>

#include "platform/system/device.h"

std::string LocaleForLanguage(std::string_view language) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kLocales = {{
        {"Japanese", "ja-JP"},
        {"English", "en-US"},
        {"German", "de-DE"},
        {"French", "fr-FR"},
        {"Chinese", "zh-CN"},
        {"Korean", "ko-KR"},
    }};
    // The match is exact and case-sensitive: "japanese" would find no entry.
    for (const auto& [name, tag] : kLocales) {
        if (name == language) {
            return std::string(tag);
        }
    }
    return {};
}

std::string DeviceLocale() {
    return LocaleForLanguage(engine::Device::SystemLanguage());
}
