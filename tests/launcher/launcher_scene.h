// What the launcher's scene tests share: the game as `tarnhill` builds it
// (launcher, cover, title, play screen) on the headless host, with the
// launcher's server address pointed wherever the test says, and waits on the
// launcher's chain in real time (its server answers over loopback).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/hub.h"
#include "data/DataMng.h"
#include "frontend/LoadMng.h"
#include "launcher/Marlo.h"
#include "launcher/launcher_server.h"
#include "platform/engine/object.h"
#include "platform/headless/headless_host.h"
#include "platform/system/config.h"
#include "platform/system/device.h"
#include "play/autopilot.h"
#include "support/headless_scene.h"

namespace tarnhill_test {

class LauncherScene : public HeadlessScene {
  protected:
    static constexpr const char* kRunningVersion = "1.2.0";

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenDataFolder("launcher"));
        engine::Device::ApplyOverride("app-version", kRunningVersion);
        engine::Device::ApplyOverride("app-id", "com.tarnhill.game");
        engine::Device::ApplyOverride("utc-offset", "+00:00");
        engine::Device::ApplyOverride("language", "English");
        engine::Config::Set("StorePageURL", "http://127.0.0.1:9/store/app?id=");
        engine::Config::Set("SocialPageURL", "http://127.0.0.1:9/social/");
        DataMng::Area.clear();
    }
    void TearDown() override {
        hub_.reset();
        host_.reset();
        engine::Config::Clear();
        DataMng::Area.clear();
        CloseDataFolder();
    }

    // Builds the game against `launcherUrl`; the chain starts at once.
    void StartGame(const std::string& launcherUrl) {
        engine::Config::Set("LauncherURL", launcherUrl);
        host_ = std::make_unique<engine::HeadlessHost>();
        tarnhill_app::HubOptions options;
        options.autoplayLane = PlayAutopilot::kNoLane;
        hub_ = std::make_unique<tarnhill_app::Hub>(options);
        hub_->Build();
        marlo_ = hub_->Launcher();
        ASSERT_NE(marlo_, nullptr);
    }

    // Until `chains` start-up chains have ended.
    bool ChainEnds(int chains = 1, double seconds = 20) {
        return RunUntil(
            *host_, [&] { return marlo_->ChainsEnded() >= chains; }, seconds);
    }
    bool TitleRevealed(double seconds = 20) {
        return RunUntil(
            *host_,
            [&] {
                return !hub_->Switch()->Covering() && hub_->Title().Root()->ActiveInHierarchy();
            },
            seconds);
    }

    static bool Shown(const engine::Handle<engine::Object>& object) {
        return object.Get() != nullptr && object->ActiveInHierarchy();
    }
    bool OverlayUp() const { return marlo_->canvas->Owner()->ActiveSelf(); }
    // Which one alert panel shows ("" for none).
    std::string AlertShown() const {
        std::string shown;
        const std::pair<const char*, const engine::Handle<engine::Object>*> panels[] = {
            {"network", &marlo_->AlertNetwork},
            {"update", &marlo_->AlertUpdate},
            {"maintenance", &marlo_->AlertMaintenance},
            {"news", &marlo_->AlertNews},
            {"tracking", &marlo_->AlertAtt}};
        for (const auto& [name, panel] : panels) {
            if (Shown(*panel)) {
                shown += shown.empty() ? name : std::string("+") + name;
            }
        }
        return shown;
    }

    // Presses a launcher button through the pointer, as a player would.
    void Press(const std::string& name) {
        engine::Object* button = engine::Object::FindInScene(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->ActiveInHierarchy()) << name;
        host_->TapAtWorld(button->Position().XY());
    }

    std::unique_ptr<tarnhill_app::Hub> hub_;
    Marlo* marlo_ = nullptr;
};

}  // namespace tarnhill_test
