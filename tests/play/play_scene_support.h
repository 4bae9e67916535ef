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

class PlaySceneFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("tarnhill_play_") + info->test_suite_name() + "_" + info->name() + "_" +
                std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        engine::Files::SetDataDir(dir_);
        ASSERT_TRUE(engine::Settings::Open(dir_ / "settings.db"));
        engine::Device::ResetOverrides();
        engine::Random::Seed(7);
    }

    void TearDown() override {
        host_.reset();
        engine::Settings::Close();
        engine::Device::ResetOverrides();
        std::filesystem::remove_all(dir_);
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

    // Steps until `done` holds; false after `maxFrames` frames.
    bool StepUntil(const std::function<bool()>& done, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) {
                return true;
            }
            host_->Step();
        }
        return done();
    }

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

    std::filesystem::path dir_;
    std::unique_ptr<engine::HeadlessHost> host_;
    StagePlay scene_;
};

}  // namespace play_test
