// Small Ogg Vorbis files made for a test by the tools the music bake uses (sox
// synthesises, oggenc encodes), in a scratch folder that goes with the object.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

class TestOggFolder {
  public:
    TestOggFolder() {
        static std::atomic<int> count{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("tarnhill_test_ogg_" + std::to_string(::getpid()) + "_" + std::to_string(count++));
        std::filesystem::create_directories(dir_);
    }
    ~TestOggFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TestOggFolder(const TestOggFolder&) = delete;
    TestOggFolder& operator=(const TestOggFolder&) = delete;

    const std::filesystem::path& Dir() const { return dir_; }

    // Encodes `seconds` of sox's synth effect (for instance "sine 200-4000
    // pinknoise": a sweep on the first channel, noise on the second) as
    // <dir>/<name>.ogg. Returns the file, or an empty path after a failure.
    std::filesystem::path Make(const std::string& name, int rate, int channels, double seconds,
                               const std::string& synth) const {
        const std::filesystem::path wav = dir_ / (name + ".wav");
        const std::filesystem::path ogg = dir_ / (name + ".ogg");
        const std::string cmd =
            "sox -q -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
            " -b 16 -e signed-integer '" + wav.string() + "' synth " + std::to_string(seconds) +
            " " + synth + " vol 0.5 && oggenc -Q -o '" + ogg.string() + "' '" + wav.string() + "'";
        if (std::system(cmd.c_str()) != 0) {
            ADD_FAILURE() << "sox and oggenc are needed: " << cmd;
            return {};
        }
        std::filesystem::remove(wav);
        return ogg;
    }

  private:
    std::filesystem::path dir_;
};
