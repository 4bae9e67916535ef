// Shared by the play scene tests: the real play screen on the common objects,
// as `tarnhill --stage` assembles them, on the headless host with a scratch
// settings store.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/touch_area.h"
#include "platform/headless/headless_host.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/random.h"
#include "platform/system/settings.h"
#include "play/GmMng.h"
#include "play/PlayScreen.h"
#include "play/autopilot.h"
#include "support/headless_scene.h"

namespace play_test {

// A stage started on its own: the common objects, then the play screen.
class StagePlay {
  public:
    void Build(const PlayScreenOptions& options) { screen_ = PlayScreen::BuildStandAlone(options); }
    // After the first frame, as the run loop does.
    void Show() { screen_->Show(); }

    PlayScreen& Screen() { return *screen_; }
    GmMng* Manager() const { return screen_->Manager(); }
    PlayAutopilot* Autopilot() const { return screen_->Autopilot(); }
    bool ResultShown() const { return screen_->ResultShown(); }
    int StonesThisRun() const { return screen_->StonesThisRun(); }
    std::string ResultJson() const { return screen_->Report(); }

  private:
    std::unique_ptr<PlayScreen> screen_;
};

class PlaySceneFixture : public tarnhill_test::HeadlessScene {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenDataFolder("play"));
        engine::Random::Seed(7);
    }

    void TearDown() override {
        host_.reset();
        CloseDataFolder();
    }

    // Builds the scene and runs its first frame, in which the staircase is built.
    void Build(int stage, std::optional<int> autoplay = std::nullopt) {
        host_ = std::make_unique<engine::HeadlessHost>();
        PlayScreenOptions options;
        options.stage = stage;
        options.autoplayLane = autoplay;
        scene_.Build(options);
        if (PlayAutopilot* pilot = scene_.Autopilot()) {
            engine::HeadlessHost* host = host_.get();
            pilot->inject = [host](bool press, engine::Vec2 world) {
                press ? host->PressAtWorld(world) : host->ReleaseAtWorld(world);
            };
        }
        host_->Step();
        scene_.Show();
    }

    GmMng& Gm() { return *scene_.Manager(); }

    // Waits for the start routine to switch the tap area on.
    bool WaitForTapArea() {
        return StepUntil(
            [this] {
                engine::TouchArea* area = Gm().TapPoint.Get();
                return area != nullptr && area->IsActiveAndEnabled();
            },
            60 * 4);
    }

    // A press on the tap area, delivered in the next frame, then its release.
    void Tap() {
        host_->PressAtWorld({0.0f, 0.0f});
        host_->Step();
        host_->ReleaseAtWorld({0.0f, 0.0f});
        host_->Step();
    }

    // The first frame of the beat at half-beat `time` (stepCnt = time + 1).
    bool StepToBeat(int32_t time) {
        return StepUntil([time] { return GmMng::stepCnt >= time + 1; }, 60 * 200);
    }

    StagePlay scene_;
};

}  // namespace play_test
