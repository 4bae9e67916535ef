// What the headless scene tests share: a scratch data folder named after the
// running test with the settings store open in it, the headless host, and
// running frames until a condition holds. Each fixture builds its own scene
// and host (with its own options) on top of this.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/headless/headless_host.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/settings.h"

namespace tarnhill_test {

// Steps `host` until `done` holds; false if it still does not after
// `maxFrames` frames.
inline bool StepUntil(engine::HeadlessHost& host, const std::function<bool()>& done,
                      int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) {
            return true;
        }
        host.Step();
    }
    return done();
}

// Runs frames until `done` holds, for answers that come in real time (a
// server on loopback); false after `seconds` of wall-clock time.
inline bool RunUntil(engine::HeadlessHost& host, const std::function<bool()>& done,
                     double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        host.Step(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class HeadlessScene : public ::testing::Test {
  protected:
    // An empty data folder of this test's own, "tarnhill_<prefix>_<suite>_<test>_<pid>"
    // in the temporary folder, as the game's data folder with settings.db
    // open in it, and the device's overrides cleared. Call it through
    // ASSERT_NO_FATAL_FAILURE so that a store that does not open ends SetUp.
    void OpenDataFolder(const std::string& prefix) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "tarnhill_" + prefix + "_" + info->test_suite_name() + "_" +
                           info->name() + "_" + std::to_string(::getpid());
        // Parameterised tests' names carry slashes; the folder stays one.
        for (char& c : name) {
            c = c == '/' ? '_' : c;
        }
        dir_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        engine::Files::SetDataDir(dir_);
        ASSERT_TRUE(engine::Settings::Open(dir_ / "settings.db"));
        engine::Device::ResetOverrides();
    }

    // Closes the store, clears the device's overrides and removes the
    // folder; each fixture calls it once its scene and host are gone.
    void CloseDataFolder() {
        engine::Settings::Close();
        engine::Device::ResetOverrides();
        std::filesystem::remove_all(dir_);
    }

    bool StepUntil(const std::function<bool()>& done, int maxFrames) {
        return tarnhill_test::StepUntil(*host_, done, maxFrames);
    }

    std::filesystem::path dir_;
    std::unique_ptr<engine::HeadlessHost> host_;
};

}  // namespace tarnhill_test
