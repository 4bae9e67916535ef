#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/audio/built_in_clips.h"
#include "platform/audio/ogg_decoder.h"
#include "platform/engine/assets.h"
#include "platform/system/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// A three-second stereo tone at 22.05 kHz, encoded by the same tools the music
// bake uses, plus broken variants of it.
class OggFiles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("tarnhill_ogg_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "sound");
        const std::string wav = (dir_ / "tone.wav").string();
        const std::string ogg = (dir_ / "sound" / "tone.ogg").string();
        const std::string cmd = "sox -q -n -r 22050 -c 2 -b 16 -e signed-integer '" + wav +
                                "' synth 3 sine 440 vol 0.5 && oggenc -Q -o '" + ogg + "' '" + wav +
                                "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << "sox and oggenc are needed: " << cmd;
        std::ifstream in(ogg, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        std::ofstream(dir_ / "sound" / "truncated.ogg", std::ios::binary)
            << bytes.substr(0, bytes.size() / 2);
        std::ofstream(dir_ / "sound" / "header_only.ogg", std::ios::binary) << bytes.substr(0, 200);
        std::ofstream(dir_ / "sound" / "garbage.ogg", std::ios::binary) << std::string(4000, 'x');
        std::ofstream(dir_ / "sound" / "empty.ogg", std::ios::binary);
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    static fs::path dir_;
};
fs::path OggFiles::dir_;

double Rms(const AudioClip& clip) {
    double sum = 0.0;
    for (std::size_t i = 0; i < clip.RawSize(); ++i) {
        sum += clip.RawData()[i] * clip.RawData()[i];
    }
    return std::sqrt(sum / std::max<std::size_t>(1, clip.RawSize()));
}

TEST_F(OggFiles, DecodesTheWholeStream) {
    std::string error;
    AudioClipPtr clip = DecodeOggFile(dir_ / "sound" / "tone.ogg", "tone", &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->name(), "tone");
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), 22050);
    EXPECT_EQ(clip->samples(), 66150);
    // A sine of amplitude 0.5 has an RMS of 0.354; Vorbis keeps it closely.
    EXPECT_NEAR(Rms(*clip), 0.354, 0.02);
}

TEST_F(OggFiles, UnreadableFilesGiveNoClipAndAReason) {
    const char* broken[] = {"missing.ogg", "empty.ogg", "garbage.ogg", "header_only.ogg"};
    for (const char* name : broken) {
        std::string error;
        EXPECT_FALSE(DecodeOggFile(dir_ / "sound" / name, name, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    // Half a file still holds audio: it plays what is there.
    std::string error;
    AudioClipPtr part = DecodeOggFile(dir_ / "sound" / "truncated.ogg", "part", &error);
    ASSERT_TRUE(part) << "truncated: " << error;
    EXPECT_GT(part->samples(), 0);
    EXPECT_LT(part->samples(), 66150);
}

TEST_F(OggFiles, QueueHandsClipsOverOnThePumpingThread) {
    OggDecodeQueue queue;
    const auto mainThread = std::this_thread::get_id();
    int delivered = 0;
    bool onMain = true;
    AudioClipPtr good;
    std::string badError;
    queue.Request(dir_ / "sound" / "tone.ogg", "tone", [&](AudioClipPtr clip, const std::string&) {
        ++delivered;
        onMain = onMain && std::this_thread::get_id() == mainThread;
        good = clip;
    });
    queue.Request(dir_ / "sound" / "missing.ogg", "missing",
                  [&](AudioClipPtr clip, const std::string& error) {
                      ++delivered;
                      onMain = onMain && std::this_thread::get_id() == mainThread;
                      EXPECT_FALSE(clip);
                      badError = error;
                  });
    EXPECT_EQ(queue.Pending(), 2);
    ASSERT_TRUE(queue.WaitAll(20.0));
    EXPECT_EQ(delivered, 2);
    EXPECT_TRUE(onMain);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->samples(), 66150);
    EXPECT_EQ(badError, "no such file");
    EXPECT_EQ(queue.Pending(), 0);
    EXPECT_EQ(queue.Pump(), 0);
}

TEST_F(OggFiles, RegistryLoadsByNameAndLogsAFailureOnce) {
    Assets& assets = Assets::Instance();
    assets.Clear();
    assets.SetRoot(dir_);
    LogCapture log;

    int calls = 0;
    AudioClipPtr first, second;
    assets.LoadClip("sound/tone", [&](AudioClipPtr clip) { ++calls, first = clip; });
    assets.LoadClip("sound/tone", [&](AudioClipPtr clip) { ++calls, second = clip; });
    int missingCalls = 0;
    for (int i = 0; i < 3; ++i) {
        assets.LoadClip("sound/nothing_here", [&](AudioClipPtr clip) {
            ++missingCalls;
            EXPECT_FALSE(clip);
        });
    }
    ASSERT_TRUE(assets.WaitForClips(20.0));
    EXPECT_EQ(calls, 2);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);  // one decoding, shared
    EXPECT_EQ(assets.FindClip("sound/tone"), first);
    EXPECT_EQ(missingCalls, 3);
    EXPECT_EQ(log.Count("sound/nothing_here"), 1);
    EXPECT_TRUE(log.Contains("Error: can't load sound 'sound/nothing_here'"));
    EXPECT_TRUE(log.Contains((dir_ / "sound" / "nothing_here.ogg").string()));

    // Asked again later: still silence, still no second line.
    assets.LoadClip("sound/nothing_here", [&](AudioClipPtr clip) { EXPECT_FALSE(clip); });
    EXPECT_EQ(log.Count("sound/nothing_here"), 1);
    assets.Clear();
}

TEST(Assets, NamesResolveUnderTheRootWithTheirKindsExtension) {
    Assets& assets = Assets::Instance();
    assets.SetRoot("/baked");
    EXPECT_EQ(assets.PathOf(AssetKind::Image, "art/demo/block"), "/baked/art/demo/block.png");
    EXPECT_EQ(assets.PathOf(AssetKind::Sound, "music/stage01"), "/baked/music/stage01.ogg");
    EXPECT_EQ(assets.PathOf(AssetKind::Font, "fonts/game"), "/baked/fonts/game.otf");
    EXPECT_EQ(assets.PathOf(AssetKind::Image, "art/photo.jpg"), "/baked/art/photo.jpg");
}

TEST(Assets, BuiltInDemoLoopExistsWithoutBakedFiles) {
    Assets& assets = Assets::Instance();
    assets.Clear();
    assets.SetRoot(fs::temp_directory_path() / "tarnhill_no_assets_here");
    AudioClipPtr loop;
    assets.LoadClip("sound/demo_loop", [&](AudioClipPtr clip) { loop = clip; });
    ASSERT_TRUE(loop);  // handed over at once
    EXPECT_EQ(loop->channels(), 2);
    EXPECT_NEAR(loop->length(), 2.0f, 1e-3f);
    EXPECT_GT(Rms(*loop), 0.01);
    // Seamless: both ends are (nearly) silent, so the wrap does not click.
    const float* pcm = loop->RawData();
    EXPECT_LT(std::abs(pcm[loop->RawSize() - 1]), 0.01f);
    EXPECT_LT(std::abs(pcm[0]), 0.01f);
    assets.Clear();
}

}  // namespace
}  // namespace engine
