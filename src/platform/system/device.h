// What the game knows about the device it runs on, and its clocks. On this
// machine the values come from the system (language from LANG, model from the
// firmware's product name); a test or the command line overrides any of them so
// that phone-only paths (an Android back key, an iPad layout, a UTC+9 clock) can
// be run here.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

enum class DevicePlatform { Android, IPhone, Desktop };
enum class NetworkReachability { NotReachable, ViaCarrierData, ViaLocalArea };

// A calendar time as the device's clock shows it.
struct DeviceTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int utcOffsetMinutes = 0;  // 0 for UTC
};

class Device {
  public:
    static DevicePlatform Platform();
    // "Android", "IPhone" or "Desktop".
    static const char* PlatformName();
    // The system language by its English name: "Japanese", "English", ...
    static std::string SystemLanguage();
    static std::string Model();
    static int ScreenWidth();
    static int ScreenHeight();
    // True when the screen size was overridden (--screen): the hosts then
    // open a screen of that size.
    static bool ScreenOverridden();
    static std::string ApplicationId();
    static std::string ApplicationVersion();
    static NetworkReachability InternetReachability();

    // The wall clock: real time, or an overridden start that then advances with
    // real time (so time-outs and waits still work).
    static std::chrono::system_clock::time_point Now();
    static DeviceTime UtcNow();
    static DeviceTime LocalNow();
    // The local clock's offset from UTC at this moment, in minutes.
    static int UtcOffsetMinutes();

    // The host reports the real screen size; an override wins over it.
    static void SetScreenSize(int width, int height);
    // Filled from the configuration at start-up; an override wins over it.
    static void SetApplication(std::string id, std::string version);

    // Applies one "name=value" override, as given on the command line
    // (--platform=android) or by a test. Names: platform (android, iphone,
    // desktop), language (an English language name, or a code such as ja),
    // model, screen (WIDTHxHEIGHT), app-id, app-version, internet (none,
    // carrier, lan), now (ISO 8601, e.g. 2024-05-01T23:30:00Z or with +09:00),
    // utc-offset (+09:00, -05:30 or minutes). On a bad name or value, returns
    // false and sets `error` to a sentence for the player.
    static bool ApplyOverride(std::string_view nameEqualsValue, std::string* error = nullptr);
    static bool ApplyOverride(std::string_view name, std::string_view value,
                              std::string* error = nullptr);
    // Back to the system's values (for tests).
    static void ResetOverrides();

    // "ja_JP.UTF-8" -> "Japanese"; "C", "POSIX" and empty give "English"; a code
    // we have no name for gives "Unknown".
    static std::string LanguageFromLocale(std::string_view locale);
    // Parses ISO 8601; false on a malformed text.
    static bool ParseIsoTime(std::string_view text, std::chrono::system_clock::time_point& out);
};

}  // namespace engine
