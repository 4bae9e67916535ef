/*
 * Declares the shared command-line options and later turns their values into process-wide engine
 * state. AddCommonOptions has to run on the CommandLine before it is parsed, and
 * ApplyCommonOptions reads the result. A settings dump ends the run first; otherwise the data
 * folder, log, configuration, device, tracking and review answers and random source are set up in
 * that order. An engaged return value is an exit status the caller must act on, because earlier
 * steps are not undone when a later option is refused.
 */
#include "app/app_options.h"

#include <cstdio>
#include <string>

#include "platform/services/review_flow.h"
#include "platform/services/tracking_authorization.h"
#include "platform/system/config.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/log.h"
#include "platform/system/random.h"
#include "platform/system/settings.h"

namespace tarnhill_app {
namespace {

// Each names a device override of the same name (see platform/device.h).
struct DeviceOption {
    const char* name;
    const char* valueName;
    const char* help;
};
// Drives both registration and application, so a new row needs no other change here, provided
// Device::ApplyOverride knows the name. Rows are applied in table order, not command-line order:
// with "--language ja --platform android" the platform is still set first.
constexpr DeviceOption kDeviceOptions[] = {
    {"platform", "NAME", "pretend to be an android or iphone device (default: desktop)"},
    {"language", "LANG", "system language, e.g. Japanese, English or ja"},
    {"model", "NAME", "device model name, e.g. iPad8,1"},
    {"screen", "WxH", "screen size in pixels the game lays itself out for"},
    {"now", "TIME", "the clock's start, ISO 8601, e.g. 2026-05-01T23:30:00+09:00"},
    {"utc-offset", "OFFSET", "the local clock's offset from UTC, e.g. +09:00"},
    {"internet", "HOW", "reachability: none, carrier or lan"},
    {"app-version", "VERSION", "the application's version text"},
};

}  // namespace

void AddCommonOptions(CommandLine& cl) {
    for (const DeviceOption& option : kDeviceOptions) {
        cl.AddOption(option.name, option.valueName, option.help);
    }
    cl.AddOption("tracking", "ANSWER",
                 "the ad-tracking authorization: denied, authorized, not-determined, restricted "
                 "or unavailable (default: unavailable)");
    cl.AddOption("review", "ANSWER",
                 "the in-app review flow: ok, request-error or launch-error (default: ok)");
    cl.AddOption("seed", "N", "seed the random source (stones, lottery) for a repeatable run");
    cl.AddOption("dump-settings", "",
                 "print every stored setting of the data folder as one JSON object and exit");
}

std::optional<int> ApplyCommonOptions(const CommandLine& cl) {
    // Comes before all other handling, so a bad value in, say, --platform goes unreported when a
    // dump is requested.
    if (cl.Has("dump-settings")) {
        // Support reads a player's store without starting the game (and without
        // writing a log file or defaults into it).
        if (!engine::Settings::Open(engine::Files::DataDir() / "settings.db")) {
            std::fprintf(stderr, "tarnhill: cannot open %s\n",
                         (engine::Files::DataDir() / "settings.db").string().c_str());
            // Status 1 marks a store that did not open, as distinct from 2 for a bad option value.
            return 1;
        }
        std::printf("%s\n", engine::Settings::DumpJson().c_str());
        engine::Settings::Close();
        return 0;
    }

    // The folder must exist before the log file is placed in it.
    engine::Files::EnsureDirectory(engine::Files::DataDir());
    engine::SetLogFile(engine::Files::DataDir() / "tarnhill.log");
    engine::Config::LoadStandard();
    // Needs the configuration loaded above, and precedes the overrides so that --app-version is
    // applied after the configured version.
    engine::Device::SetApplication(engine::Config::GetString("ApplicationId", "com.tarnhill.game"),
                                   engine::Config::GetString("ApplicationVersion", "1.0.0"));

    for (const DeviceOption& option : kDeviceOptions) {
        const auto value = cl.Value(option.name);
        if (!value)
            continue;
        std::string error;
        if (!engine::Device::ApplyOverride(option.name, *value, &error)) {
            std::fprintf(stderr, "tarnhill: --%s: %s\n", option.name, error.c_str());
            return 2;
        }
    }

    if (const auto word = cl.Value("tracking")) {
        const auto answers = engine::DesktopTrackingAnswers::FromWord(*word);
        if (!answers) {
            std::fprintf(stderr,
                         "tarnhill: --tracking: write denied, authorized, not-determined, "
                         "restricted or unavailable\n");
            return 2;
        }
        engine::DesktopTrackingAnswers::Configured() = *answers;
    }
    if (const auto word = cl.Value("review")) {
        const auto answer = engine::DesktopReviewAnswerFromWord(*word);
        if (!answer) {
            std::fprintf(stderr, "tarnhill: --review: write ok, request-error or launch-error\n");
            return 2;
        }
        engine::DesktopReviewFlow::Configured() = *answer;
    }

    // Integer is called on a copy because cl is const; its error text must be read from that same
    // copy.
    CommandLine copy = cl;
    if (cl.Has("seed")) {
        // The limits match the range of uint32_t, so the cast below keeps an accepted seed such as
        // 4294967295 unchanged.
        const auto seed = copy.Integer("seed", 0, 0, 0xFFFFFFFFLL);
        if (!seed) {
            std::fprintf(stderr, "tarnhill: %s\n", copy.Error().c_str());
            return 2;
        }
        engine::Random::Seed(static_cast<std::uint32_t>(*seed));
    } else {
        engine::Random::SeedFromTime();
    }
    return std::nullopt;
}

}  // namespace tarnhill_app
