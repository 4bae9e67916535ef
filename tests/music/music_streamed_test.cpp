// The music clock and its controls on a streamed track, against the same track
// decoded whole: seeks, section clips cut from it, and the scheduled change
// from one section clip to the next hear and report exactly the same.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../platform/test_ogg.h"
#include "music_fixture.h"
#include "platform/audio/ogg_decoder.h"
#include "platform/headless/headless_audio.h"

namespace music_test {
namespace {

// What the game reads from the clock, and what the listener hears, each frame.
struct Observed {
    std::vector<float> output;
    std::vector<int32_t> samples;
    std::vector<int32_t> just;  // bar, beat and unit packed
    std::vector<int32_t> section;
};

class MusicStreamedTest : public MusicSceneTest {
  protected:
    static void SetUpTestSuite() {
        folder_ = new TestOggFolder;
        // 9 s at 120 BPM: four and a half bars of two seconds.
        file_ = folder_->Make("track", kRate, 2, 9.0, "sine 200-4000 pinknoise");
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    static engine::AudioClipPtr Track(bool streamed) {
        std::string error;
        engine::AudioClipPtr clip = streamed ? engine::OpenOggStream(file_, "track", &error)
                                             : engine::DecodeOggFile(file_, "track", &error);
        EXPECT_TRUE(clip) << error;
        EXPECT_EQ(clip->streamed(), streamed);
        return clip;
    }

    // Runs `frames` frames on a fresh host; `script` acts before each frame.
    Observed Observe(MusicSpec spec, bool streamed, int frames,
                     const std::function<void(int frame)>& script) {
        RestartHost();
        host_->Audio()->SetCapture(true);
        spec.clip = Track(streamed);
        music_ = MakeMusic(spec);
        Observed seen;
        for (int f = 0; f < frames; ++f) {
            script(f);
            Step();
            const Timing& just = Music::Just();
            seen.samples.push_back(Music::TimeSamples());
            seen.just.push_back(just.Bar * 10000 + just.Beat * 100 + just.Unit);
            seen.section.push_back(Music::CurrentSectionIndex());
        }
        seen.output = host_->Audio()->Captured();
        return seen;
    }

    static void ExpectSame(const Observed& streamed, const Observed& decoded) {
        ASSERT_EQ(streamed.output.size(), decoded.output.size());
        EXPECT_EQ(std::memcmp(streamed.output.data(), decoded.output.data(),
                              decoded.output.size() * sizeof(float)),
                  0);
        EXPECT_EQ(streamed.samples, decoded.samples);
        EXPECT_EQ(streamed.just, decoded.just);
        EXPECT_EQ(streamed.section, decoded.section);
    }

    static TestOggFolder* folder_;
    static std::filesystem::path file_;
    Music* music_ = nullptr;
};
TestOggFolder* MusicStreamedTest::folder_ = nullptr;
std::filesystem::path MusicStreamedTest::file_;

TEST_F(MusicStreamedTest, SeeksLandAndPlayAsOnTheDecodedTrack) {
    MusicSpec spec = TwoTempoSpec();
    auto script = [](int f) {
        switch (f) {
            case 0:
                Music::Play("MusicMng", "A");
                break;
            case 20:
                Music::Seek(Timing(1, 2, 1));
                break;
            case 50:
                Music::Seek(Timing(3, 0, 3));  // into the slower section
                break;
            case 80:
                Music::SeekToSection("A");
                break;
            case 100:
                Music::Pause();
                break;
            case 110:
                Music::Resume();
                break;
            default:
                break;
        }
    };
    const Observed decoded = Observe(spec, false, 160, script);
    const Observed streamed = Observe(spec, true, 160, script);
    ExpectSame(streamed, decoded);
    EXPECT_EQ(decoded.just[21] / 10000, 1);  // the seek did land in bar 1
}

TEST_F(MusicStreamedTest, SectionClipsCutFromAStreamedTrackHoldAndPlayTheSameSamples) {
    MusicSpec spec;
    spec.sectionClips = true;
    spec.sections = {MakeSection("A", 0), MakeSection("B", 2, 120.0, ClipType::Loop),
                     MakeSection("C", 3, 120.0, ClipType::End)};
    auto script = [](int f) {
        if (f == 0) {
            Music::Play("MusicMng", "A");
        }
        if (f == 30) {
            Music::SetNextSection("B", SyncType::NextBar);
        }
        if (f == 200) {
            Music::SetNextSection("C", SyncType::NextBeat);
        }
    };
    const Observed decoded = Observe(spec, false, 420, script);
    std::vector<std::vector<float>> decodedClips;
    for (const auto& source : music_->SectionSources()) {
        const engine::AudioClipPtr clip = source.Get()->Clip();
        decodedClips.emplace_back(clip->RawData(), clip->RawData() + clip->RawSize());
    }
    const Observed streamed = Observe(spec, true, 420, script);
    ASSERT_EQ(music_->SectionSources().size(), decodedClips.size());
    for (std::size_t i = 0; i < decodedClips.size(); ++i) {
        const engine::AudioClipPtr clip = music_->SectionSources()[i].Get()->Clip();
        EXPECT_FALSE(clip->streamed());
        ASSERT_EQ(clip->RawSize(), decodedClips[i].size()) << i;
        EXPECT_EQ(std::memcmp(clip->RawData(), decodedClips[i].data(),
                              decodedClips[i].size() * sizeof(float)),
                  0)
            << i;
    }
    ExpectSame(streamed, decoded);
    // The changes were scheduled and happened: B at the next bar (2 s), C on
    // the beat after the second request (3.5 s).
    EXPECT_EQ(decoded.section[119], 0);
    EXPECT_EQ(decoded.section[120], 1);
    EXPECT_EQ(decoded.section[209], 1);
    EXPECT_EQ(decoded.section[210], 2);
}

}  // namespace
}  // namespace music_test
