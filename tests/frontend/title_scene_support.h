// Shared by the title scene tests: the common objects and the title screen on
// the headless host with a scratch data folder, and button presses by the
// buttons' object names.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "frontend/CommonObjects.h"
#include "frontend/LoadMng.h"
#include "frontend/StartMng.h"
#include "frontend/TitleScreen.h"
#include "platform/engine/object.h"
#include "platform/headless/headless_host.h"
#include "platform/system/application.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/random.h"
#include "platform/system/settings.h"
#include "services/CmnMng.h"
#include "support/headless_scene.h"

namespace title_test {

class TitleFixture : public tarnhill_test::HeadlessScene {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenDataFolder("title"));
        engine::Application::ResetQuit();
        engine::Random::Seed(7);
        CmnMng::processFlag = false;
    }

    void TearDown() override {
        screen_.reset();
        host_.reset();
        engine::Application::ResetQuit();
        CloseDataFolder();
    }

    // The title in `language` ("Japanese" or "English"), shown after the
    // first frame as the game shows it, and waited for until its main menu
    // rests.
    // With `withSwitch`, the play button gets a scene switch (LoadMng) on an
    // object of its own, left inactive: the test sees the call, the switch
    // itself does not run.
    void Build(const std::string& language = "English", bool withSwitch = false) {
        engine::Settings::SetString("setLanguage", language);
        host_ = std::make_unique<engine::HeadlessHost>();
        frontend::BuildCommonObjects();
        LoadMng* sceneSwitch = nullptr;
        if (withSwitch) {
            engine::Object* switchObj = engine::Object::Create("SceneSwitch");
            switchObj->SetActive(false);
            sceneSwitch = switchObj->AddComponent<LoadMng>();
        }
        screen_ = std::make_unique<frontend::TitleScreen>(sceneSwitch);
        screen_->Build();
        host_->Step();
        screen_->Show();
        ASSERT_TRUE(WaitFor(StartMng::Screen::MainMenu));
    }

    StartMng& Start() { return *StartMng::mng; }

    bool WaitFor(StartMng::Screen screen, int maxFrames = 180) {
        return StepUntil([&] { return Start().Showing() == screen; }, maxFrames);
    }

    static engine::Object* Find(const std::string& name) {
        return engine::Object::FindInScene(name);
    }
    engine::Vec2 WorldOf(const std::string& name) {
        engine::Object* object = Find(name);
        EXPECT_NE(object, nullptr) << name << " is not shown";
        if (object == nullptr)
            return {100.0f, 100.0f};
        const engine::Vec3 p = object->Position();
        return {p.x, p.y};
    }
    // A press on the named button, a frame, the release on it, a frame.
    void Click(const std::string& name) {
        const engine::Vec2 at = WorldOf(name);
        host_->PressAtWorld(at);
        host_->Step();
        host_->ReleaseAtWorld(at);
        host_->Step();
    }

    std::unique_ptr<frontend::TitleScreen> screen_;
};

}  // namespace title_test
