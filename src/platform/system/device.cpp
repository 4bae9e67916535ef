/*
 * Answers questions about platform, language, model, screen, application, network and time from
 * two layers of state: overrides stored by ApplyOverride, and values reported by the host or read
 * from the system. The getters look in gOverrides first and fall back to the second layer, so
 * setters and overrides may arrive in either order and the override still wins. Time flows from
 * Now() through UtcOffsetMinutes() into Breakdown(), which turns an instant into calendar fields.
 * ApplyOverride checks its text before storing it, so a rejected value leaves earlier overrides as
 * they were.
 */
#include "platform/system/device.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>

namespace engine {

namespace {

using Clock = std::chrono::system_clock;

// An empty optional means "not overridden", so an empty model or an offset of 0 still counts as an
// override.
struct Overrides {
    std::optional<DevicePlatform> platform;
    std::optional<std::string> language;
    std::optional<std::string> model;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<std::string> appId;
    std::optional<std::string> appVersion;
    std::optional<NetworkReachability> internet;
    std::optional<Clock::time_point> nowStart;
    // Steady-clock reading taken when nowStart was stored. It is read only while nowStart is set,
    // so it needs no optional of its own.
    std::chrono::steady_clock::time_point nowSetAt;
    std::optional<int> utcOffset;
};

Overrides gOverrides;
// Stands until the host reports a size through SetScreenSize().
int gScreenWidth = 540;
int gScreenHeight = 960;
std::string gAppId = "com.tarnhill.game";
std::string gAppVersion = "1.0.0";

std::string Lower(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold for non-ASCII bytes.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Succeeds only when the whole text is one number that fits an int: "09" gives 9, while "9a", " 9"
// and "+9" fail. With trailing characters `out` has already been written, so callers must test the
// result before using it.
bool ParseInt(std::string_view text, int& out) {
    if (text.empty()) {
        return false;
    }
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// "+09:00", "-05:30", "+0900", or plain minutes ("540").
bool ParseOffset(std::string_view text, int& minutes) {
    if (text == "Z" || text == "z") {
        minutes = 0;
        return true;
    }
    if (text.size() >= 3 && (text[0] == '+' || text[0] == '-')) {
        // The sign is kept apart and applied to the total: "-05:30" gives -(5 * 60 + 30) = -330,
        // where a negative hour plus 30 would give -270.
        const int sign = text[0] == '-' ? -1 : 1;
        std::string_view rest = text.substr(1);
        int h = 0;
        int m = 0;
        if (rest.size() == 5 && rest[2] == ':') {
            if (!ParseInt(rest.substr(0, 2), h) || !ParseInt(rest.substr(3, 2), m)) {
                return false;
            }
        } else if (rest.size() == 4) {
            if (!ParseInt(rest.substr(0, 2), h) || !ParseInt(rest.substr(2, 2), m)) {
                return false;
            }
        } else if (rest.size() == 2) {
            if (!ParseInt(rest, h)) {
                return false;
            }
        } else {
            // Three digits after the sign cannot be hours and minutes, so the text is read whole
            // as minutes: "-540" gives -540, inside the limit of 18 hours either way.
            return ParseInt(text, minutes) && minutes >= -18 * 60 && minutes <= 18 * 60;
        }
        if (h > 18 || m > 59) {
            return false;
        }
        minutes = sign * (h * 60 + m);
        return true;
    }
    return ParseInt(text, minutes) && minutes >= -18 * 60 && minutes <= 18 * 60;
}

// Adds the offset first and then splits as if the result were UTC. For 2024-05-01 23:30 UTC and
// 540 minutes, the shifted time falls on 2024-05-02 with 30600000 ms left over: 30600000 / 3600000
// = 8 hours, and 30600000 / 60000 % 60 = 510 % 60 = 30 minutes.
DeviceTime Breakdown(Clock::time_point t, int offsetMinutes) {
    const auto shifted = t + std::chrono::minutes(offsetMinutes);
    // floor rounds towards the earlier day even before 1970, so the remainder is never negative
    // and the clock fields stay in range.
    const auto days = std::chrono::floor<std::chrono::days>(shifted);
    const std::chrono::year_month_day ymd(days);
    const auto rest = shifted - days;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(rest).count();
    DeviceTime out;
    out.year = static_cast<int>(ymd.year());
    out.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    out.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    out.hour = static_cast<int>(ms / 3600000);
    out.minute = static_cast<int>(ms / 60000 % 60);
    out.second = static_cast<int>(ms / 1000 % 60);
    out.millisecond = static_cast<int>(ms % 1000);
    out.utcOffsetMinutes = offsetMinutes;
    return out;
}

// Linux publishes the firmware's product name here. Where the file cannot be read or its first
// line is empty, "PC" stands in.
std::string SystemModel() {
    std::ifstream in("/sys/devices/virtual/dmi/id/product_name");
    std::string line;
    if (in && std::getline(in, line) && !line.empty()) {
        return line;
    }
    return "PC";
}

// Callers may pass a null `error` when they only need the true or false result.
void SetError(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
}

}  // namespace

DevicePlatform Device::Platform() {
    return gOverrides.platform.value_or(DevicePlatform::Desktop);
}

const char* Device::PlatformName() {
    switch (Platform()) {
        case DevicePlatform::Android:
            return "Android";
        case DevicePlatform::IPhone:
            return "IPhone";
        case DevicePlatform::Desktop:
            break;
    }
    return "Desktop";
}

// Keeps the text before the first separator, in lower case, and looks it up: "ja_JP.UTF-8" becomes
// "ja", and "C.UTF-8" becomes "c", which counts as English. Without a separator the whole text is
// the code.
std::string Device::LanguageFromLocale(std::string_view locale) {
    std::string code = Lower(locale.substr(0, locale.find_first_of("_.@-")));
    if (code.empty() || code == "c" || code == "posix") {
        return "English";
    }
    struct Entry {
        const char* code;
        const char* name;
    };
    static constexpr Entry kNames[] = {
        {"ja", "Japanese"},   {"en", "English"},   {"zh", "Chinese"},   {"ko", "Korean"},
        {"fr", "French"},     {"de", "German"},    {"es", "Spanish"},   {"it", "Italian"},
        {"pt", "Portuguese"}, {"ru", "Russian"},   {"nl", "Dutch"},     {"sv", "Swedish"},
        {"fi", "Finnish"},    {"da", "Danish"},    {"nb", "Norwegian"}, {"no", "Norwegian"},
        {"pl", "Polish"},     {"tr", "Turkish"},   {"th", "Thai"},      {"vi", "Vietnamese"},
        {"id", "Indonesian"}, {"ar", "Arabic"},    {"he", "Hebrew"},    {"el", "Greek"},
        {"cs", "Czech"},      {"hu", "Hungarian"}, {"uk", "Ukrainian"}, {"ro", "Romanian"},
    };
    for (const Entry& e : kNames) {
        if (code == e.code) {
            return e.name;
        }
    }
    return "Unknown";
}

std::string Device::SystemLanguage() {
    if (gOverrides.language) {
        return *gOverrides.language;
    }
    // The order follows the POSIX precedence for message language. The first variable that is not
    // empty decides, even if its code turns out to be "Unknown"; later ones are not tried.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); value != nullptr && value[0] != '\0') {
            return LanguageFromLocale(value);
        }
    }
    return "English";
}

std::string Device::Model() {
    if (gOverrides.model) {
        return *gOverrides.model;
    }
    // Read from the system once, on the first call without an override, and kept for the rest of
    // the run. The override is tested before this, so it can still change at any time.
    static const std::string model = SystemModel();
    return model;
}

int Device::ScreenWidth() {
    return gOverrides.width.value_or(gScreenWidth);
}
int Device::ScreenHeight() {
    return gOverrides.height.value_or(gScreenHeight);
}
bool Device::ScreenOverridden() {
    // Both halves are required; the "screen" override stores them together.
    return gOverrides.width.has_value() && gOverrides.height.has_value();
}
std::string Device::ApplicationId() {
    return gOverrides.appId.value_or(gAppId);
}
std::string Device::ApplicationVersion() {
    return gOverrides.appVersion.value_or(gAppVersion);
}

NetworkReachability Device::InternetReachability() {
    // The network is not probed: without an override the answer is a local-area connection.
    return gOverrides.internet.value_or(NetworkReachability::ViaLocalArea);
}

void Device::SetScreenSize(int width, int height) {
    // A size is taken as a pair or not at all, so a zero from a host that has no window yet cannot
    // replace a usable size or mix with an old one.
    if (width > 0 && height > 0) {
        gScreenWidth = width;
        gScreenHeight = height;
    }
}

// Each part is judged alone: an empty id or version keeps the value already held, so one can be
// set without the other.
void Device::SetApplication(std::string id, std::string version) {
    if (!id.empty()) {
        gAppId = std::move(id);
    }
    if (!version.empty()) {
        gAppVersion = std::move(version);
    }
}

Clock::time_point Device::Now() {
    if (gOverrides.nowStart) {
        // Elapsed time comes from the steady clock, so a change of the system clock during the run
        // does not make the overridden time jump.
        const auto elapsed = std::chrono::steady_clock::now() - gOverrides.nowSetAt;
        return *gOverrides.nowStart + std::chrono::duration_cast<Clock::duration>(elapsed);
    }
    return Clock::now();
}

int Device::UtcOffsetMinutes() {
    if (gOverrides.utcOffset) {
        return *gOverrides.utcOffset;
    }
    // The offset is looked up for Now(), not for the real time, so an overridden date in summer
    // gets the summer offset of the system's zone.
    const std::time_t t = Clock::to_time_t(Now());
    std::tm local{};
    localtime_r(&t, &local);
    // tm_gmtoff counts seconds east of UTC: 32400 / 60 = 540 for UTC+9.
    return static_cast<int>(local.tm_gmtoff / 60);
}

DeviceTime Device::UtcNow() {
    return Breakdown(Now(), 0);
}

DeviceTime Device::LocalNow() {
    return Breakdown(Now(), UtcOffsetMinutes());
}

bool Device::ParseIsoTime(std::string_view text, Clock::time_point& out) {
    // YYYY-MM-DDTHH:MM[:SS][Z|+HH:MM|-HH:MM]; without a zone the time is UTC.
    int y = 0;
    int mo = 0;
    int d = 0;
    int h = 0;
    int mi = 0;
    int s = 0;
    // The length is tested first because the fixed positions after it are read without further
    // checks; 16 characters is the shortest form, "2024-05-01T23:30".
    if (text.size() < 16 || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != ' ') || text[13] != ':') {
        return false;
    }
    if (!ParseInt(text.substr(0, 4), y) || !ParseInt(text.substr(5, 2), mo) ||
        !ParseInt(text.substr(8, 2), d) || !ParseInt(text.substr(11, 2), h) ||
        !ParseInt(text.substr(14, 2), mi)) {
        return false;
    }
    std::string_view rest = text.substr(16);
    if (!rest.empty() && rest[0] == ':') {
        if (rest.size() < 3 || !ParseInt(rest.substr(1, 2), s)) {
            return false;
        }
        // Drops the colon and two digits, so ":05Z" leaves "Z" for the zone.
        rest = rest.substr(3);
    }
    int offset = 0;
    if (!rest.empty() && !ParseOffset(rest, offset)) {
        return false;
    }
    const std::chrono::year_month_day ymd{std::chrono::year(y),
                                          std::chrono::month(static_cast<unsigned>(mo)),
                                          std::chrono::day(static_cast<unsigned>(d))};
    // ok() rejects days the month lacks, such as 2023-02-29. Second 60 is accepted for leap
    // seconds and runs over into the next minute.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 60) {
        return false;
    }
    // A zone ahead of UTC reaches a given clock time earlier, hence the subtraction: 23:30 at
    // +09:00 is 14:30 UTC. `out` is written only here, so a failed parse leaves it untouched.
    out = Clock::time_point(std::chrono::sys_days(ymd)) + std::chrono::hours(h) +
          std::chrono::minutes(mi) + std::chrono::seconds(s) - std::chrono::minutes(offset);
    return true;
}

bool Device::ApplyOverride(std::string_view nameEqualsValue, std::string* error) {
    const std::size_t eq = nameEqualsValue.find('=');
    if (eq == std::string_view::npos) {
        SetError(error, "Device override \"" + std::string(nameEqualsValue) +
                            "\" must have the form name=value.");
        return false;
    }
    // Splitting at the first "=" lets the value itself contain further ones.
    return ApplyOverride(nameEqualsValue.substr(0, eq), nameEqualsValue.substr(eq + 1), error);
}

bool Device::ApplyOverride(std::string_view name, std::string_view value, std::string* error) {
    // Keywords are compared in lower case, so "Android" and "1080X1920" work; names of overrides
    // must match exactly. Error messages quote the value as it was given.
    const std::string v = Lower(value);
    auto bad = [&](const char* expected) {
        SetError(error, "Bad value \"" + std::string(value) + "\" for --" + std::string(name) +
                            ": expected " + expected + ".");
        return false;
    };
    if (name == "platform") {
        if (v == "android") {
            gOverrides.platform = DevicePlatform::Android;
        } else if (v == "iphone" || v == "ios") {
            gOverrides.platform = DevicePlatform::IPhone;
        } else if (v == "desktop" || v == "pc") {
            gOverrides.platform = DevicePlatform::Desktop;
        } else {
            return bad("android, iphone or desktop");
        }
        return true;
    }
    if (name == "language") {
        if (value.empty()) {
            return bad("a language name such as Japanese, or a code such as ja");
        }
        // A code ("ja", "en_US") or a name ("Japanese") both work.
        const std::string fromCode = LanguageFromLocale(value);
        // "ja" is a known code and is stored as "Japanese". "japanese" is no code, so it is kept
        // as a name with its first letter raised; the empty check above makes named[0] valid.
        if (fromCode != "Unknown" && value.size() <= 5) {
            gOverrides.language = fromCode;
        } else {
            std::string named(value);
            named[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(named[0])));
            gOverrides.language = named;
        }
        return true;
    }
    if (name == "model") {
        gOverrides.model = std::string(value);
        return true;
    }
    if (name == "screen") {
        const std::size_t x = v.find('x');
        int w = 0;
        int h = 0;
        // Both numbers must parse and lie in 1..16384 before either is stored.
        if (x == std::string::npos || !ParseInt(std::string_view(v).substr(0, x), w) ||
            !ParseInt(std::string_view(v).substr(x + 1), h) || w <= 0 || h <= 0 || w > 16384 ||
            h > 16384) {
            return bad("WIDTHxHEIGHT in pixels, e.g. 1080x1920");
        }
        gOverrides.width = w;
        gOverrides.height = h;
        return true;
    }
    if (name == "app-id") {
        // Unlike SetApplication(), an empty value is stored here and then returned by
        // ApplicationId().
        gOverrides.appId = std::string(value);
        return true;
    }
    if (name == "app-version") {
        gOverrides.appVersion = std::string(value);
        return true;
    }
    if (name == "internet") {
        if (v == "none" || v == "off") {
            gOverrides.internet = NetworkReachability::NotReachable;
        } else if (v == "carrier") {
            gOverrides.internet = NetworkReachability::ViaCarrierData;
        } else if (v == "lan" || v == "wifi" || v == "on") {
            gOverrides.internet = NetworkReachability::ViaLocalArea;
        } else {
            return bad("none, carrier or lan");
        }
        return true;
    }
    if (name == "now") {
        Clock::time_point t;
        if (!ParseIsoTime(value, t)) {
            return bad("an ISO 8601 time such as 2024-05-01T23:30:00Z");
        }
        // A time given with an offset also sets the local zone, as on a device.
        const std::size_t sign = value.find_first_of("+-", 11);
        int offset = 0;
        if (sign != std::string_view::npos && ParseOffset(value.substr(sign), offset)) {
            gOverrides.utcOffset = offset;
        }
        gOverrides.nowStart = t;
        gOverrides.nowSetAt = std::chrono::steady_clock::now();
        return true;
    }
    if (name == "utc-offset") {
        int minutes = 0;
        if (!ParseOffset(value, minutes)) {
            return bad("an offset such as +09:00, -05:30 or minutes");
        }
        // Moves only the local time; Now() and UtcNow() are unaffected.
        gOverrides.utcOffset = minutes;
        return true;
    }
    SetError(error, "Unknown device override \"" + std::string(name) +
                        "\" (known: platform, language, model, screen, app-id, app-version, "
                        "internet, now, utc-offset).");
    return false;
}

void Device::ResetOverrides() {
    // Host-reported sizes and application values live outside gOverrides, so they survive and show
    // through again.
    gOverrides = Overrides{};
}

}  // namespace engine
