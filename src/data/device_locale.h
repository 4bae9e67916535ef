// The locale whose date format the stored date texts use. The device reports
// its system language by name only, so each language stands for its main
// region's format (Japanese: ja-JP, English: en-US, ...).
#pragma once

#include <string>
#include <string_view>

// The locale tag for a system language name; empty (the neutral format) for a
// language without a listed format.
std::string LocaleForLanguage(std::string_view language);

// The locale of this device, from engine::Device::SystemLanguage().
std::string DeviceLocale();
