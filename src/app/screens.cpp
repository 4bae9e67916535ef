#include "app/screens.h"

#include "app/hub.h"
#include "frontend/DemoScreen.h"
#include "play/PlayScreen.h"

namespace tarnhill_app {

namespace {

// The longest track is under 2.5 minutes; a run that has not ended after five
// (a player who never starts it) stops there.
constexpr long long kStageFrameLimit = 60LL * 60 * 5;
constexpr long long kDemoFrames = 600;
// Unattended, the game runs through its start-up to the title and a while on
// it (a script decides for itself how long it runs).
constexpr long long kHubFrames = 600;

}  // namespace

ScreenBuilder HubScreen(const LaunchOptions& options) {
    return [options] {
        FirstScreen first;
        HubOptions hub;
        hub.autoplayLane = options.autoplayLane;
        auto screen = std::make_unique<Hub>(hub);
        screen->Build();
        first.screen = std::move(screen);
        first.unattendedFrames = kHubFrames;
        return first;
    };
}

ScreenBuilder StageScreen(const LaunchOptions& options) {
    return [options] {
        FirstScreen first;
        PlayScreenOptions play;
        play.stage = options.stage.value_or(0);
        play.autoplayLane = options.autoplayLane;
        first.screen = PlayScreen::BuildStandAlone(play);
        first.endsByItself = true;
        first.unattendedFrames = kStageFrameLimit;
        return first;
    };
}

ScreenBuilder DemoScreen(const LaunchOptions& options) {
    return [options] {
        FirstScreen first;
        auto screen = std::make_unique<frontend::DemoScreen>();
        screen->Build();
        // Nobody taps on the headless host: the demo taps its own button once,
        // halfway, so the touch path runs too.
        const long long frames = options.frames > 0 ? options.frames : kDemoFrames;
        if (options.headless && frames >= 4) {
            screen->TapButtonAtFrame(frames / 2);
        }
        first.screen = std::move(screen);
        first.unattendedFrames = kDemoFrames;
        return first;
    };
}

}  // namespace tarnhill_app
