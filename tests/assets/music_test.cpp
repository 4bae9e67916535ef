// Reads every baked music file back through the same decoder the game uses and
// checks what play relies on: the staircase follows the track's beats, so each
// stage track must be exactly its chart's length at its tempo and start on its
// first beat; the clear waits for the track to end, so the ring-out after the
// last bar stays short; and all music plays at one loudness, with the title
// loop running on without a jump.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

const std::string kMusicDir = TARNHILL_MUSIC_DIR;
constexpr int kRate = 44100;

// The game's stage table: tempo per stage and chart length in bars.
struct StageTempo {
    int stage;
    int bpm;
    int bars;
};
constexpr StageTempo kStages[] = {
    {0, 120, 33}, {1, 150, 42}, {2, 150, 53}, {3, 170, 72}, {4, 160, 43},  {5, 145, 44},
    {6, 192, 82}, {7, 150, 88}, {8, 150, 47}, {9, 150, 45}, {10, 180, 60},
};

const char* const kEffects[] = {"gameClear",  "gameOver",   "gameStone", "gameTap",
                                "modalClose", "modalLock",  "modalOpen", "mouseDown",
                                "mouseUp",    "selectOpen", "subMenu",   "treasureGet"};

struct Pcm {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    size_t Frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
    float Peak() const {
        float peak = 0.0f;
        for (float s : samples) peak = std::max(peak, std::fabs(s));
        return peak;
    }
    std::vector<float> Mono() const {
        std::vector<float> mono(Frames());
        for (size_t i = 0; i < mono.size(); ++i) {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c) sum += samples[i * channels + c];
            mono[i] = sum / static_cast<float>(channels);
        }
        return mono;
    }
};

// Decoding is the slow part, so each file is decoded once per test run.
const Pcm& Decoded(const std::string& file) {
    static std::map<std::string, std::unique_ptr<Pcm>> cache;
    auto& slot = cache[file];
    if (!slot) {
        slot = std::make_unique<Pcm>();
        short* data = nullptr;
        const std::string path = kMusicDir + "/" + file;
        const int frames =
            stb_vorbis_decode_filename(path.c_str(), &slot->channels, &slot->rate, &data);
        if (frames > 0 && data) {
            slot->samples.resize(static_cast<size_t>(frames) * slot->channels);
            for (size_t i = 0; i < slot->samples.size(); ++i) slot->samples[i] = data[i] / 32768.0f;
        }
        std::free(data);
    }
    return *slot;
}

nlohmann::json Manifest() {
    std::ifstream in(kMusicDir + "/manifest.json");
    if (!in)
        return nullptr;
    return nlohmann::json::parse(in, nullptr, false);
}

// Exact length of `bars` 4/4 bars at `bpm`, rounded to the nearest frame.
size_t MusicFrames(int bars, int bpm) {
    const long long numerator = 4LL * bars * 60 * kRate;
    return static_cast<size_t>((2 * numerator + bpm) / (2 * bpm));
}

size_t FirstOnset(const Pcm& pcm, float threshold) {
    for (size_t i = 0; i < pcm.samples.size(); ++i) {
        if (std::fabs(pcm.samples[i]) >= threshold)
            return i / static_cast<size_t>(pcm.channels);
    }
    return pcm.Frames();
}

// Programme loudness with K-weighting and the usual two gates (absolute -70,
// relative -10), over 400 ms blocks with 75 % overlap.
double IntegratedLoudness(const Pcm& pcm) {
    struct Biquad {
        double b0, b1, b2, a1, a2;
    };
    const double pi = std::acos(-1.0);
    auto shelf = [&] {
        const double a = std::pow(10.0, 3.999843853973347 / 40.0);
        const double w0 = 2.0 * pi * 1681.974450955533 / pcm.rate;
        const double alpha = std::sin(w0) / (2.0 * 0.7071752369554196), cw = std::cos(w0);
        const double sa = 2.0 * std::sqrt(a) * alpha;
        const double a0 = (a + 1) - (a - 1) * cw + sa;
        return Biquad{a * ((a + 1) + (a - 1) * cw + sa) / a0,
                      -2 * a * ((a - 1) + (a + 1) * cw) / a0,
                      a * ((a + 1) + (a - 1) * cw - sa) / a0, 2 * ((a - 1) - (a + 1) * cw) / a0,
                      ((a + 1) - (a - 1) * cw - sa) / a0};
    }();
    auto highpass = [&] {
        const double w0 = 2.0 * pi * 38.13547087602444 / pcm.rate;
        const double alpha = std::sin(w0) / (2.0 * 0.5003270373238773), cw = std::cos(w0);
        const double a0 = 1 + alpha;
        return Biquad{(1 + cw) / 2 / a0, -(1 + cw) / a0, (1 + cw) / 2 / a0, -2 * cw / a0,
                      (1 - alpha) / a0};
    }();
    const size_t frames = pcm.Frames();
    std::vector<double> power(frames, 0.0);
    for (int c = 0; c < pcm.channels; ++c) {
        double s1[4] = {0, 0, 0, 0}, s2[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < frames; ++i) {
            const double x = pcm.samples[i * pcm.channels + c];
            const double y = shelf.b0 * x + shelf.b1 * s1[0] + shelf.b2 * s1[1] - shelf.a1 * s1[2] -
                             shelf.a2 * s1[3];
            s1[1] = s1[0], s1[0] = x, s1[3] = s1[2], s1[2] = y;
            const double z = highpass.b0 * y + highpass.b1 * s2[0] + highpass.b2 * s2[1] -
                             highpass.a1 * s2[2] - highpass.a2 * s2[3];
            s2[1] = s2[0], s2[0] = y, s2[3] = s2[2], s2[2] = z;
            power[i] += z * z;
        }
    }
    std::vector<double> cumulative(frames + 1, 0.0);
    for (size_t i = 0; i < frames; ++i) cumulative[i + 1] = cumulative[i] + power[i];
    const size_t block = static_cast<size_t>(0.4 * pcm.rate), hop = block / 4;
    std::vector<double> blocks;
    for (size_t start = 0; start + block <= frames; start += hop) {
        blocks.push_back((cumulative[start + block] - cumulative[start]) / block);
    }
    auto lufs = [](double p) { return -0.691 + 10.0 * std::log10(std::max(p, 1e-20)); };
    auto gated_mean = [&](double gate) {
        double sum = 0.0;
        int count = 0;
        for (double p : blocks) {
            if (lufs(p) > gate)
                sum += p, ++count;
        }
        return count ? sum / count : 0.0;
    };
    const double relative_gate = lufs(gated_mean(-70.0)) - 10.0;
    return lufs(gated_mean(relative_gate));
}

std::string StageFile(const nlohmann::json& manifest, int stage) {
    for (const auto& track : manifest["tracks"]) {
        if (track.value("stage", -1) == stage)
            return track.value("file", "");
    }
    return "";
}

TEST(MusicManifest, NamesElevenStageTracksTheTitleLoopAndEveryEffect) {
    const nlohmann::json manifest = Manifest();
    ASSERT_TRUE(manifest.is_object()) << "missing or unreadable " << kMusicDir << "/manifest.json";
    ASSERT_EQ(manifest["tracks"].size(), std::size(kStages));
    for (size_t i = 0; i < std::size(kStages); ++i) {
        EXPECT_EQ(manifest["tracks"][i].value("stage", -1), static_cast<int>(i))
            << "tracks must be in stage order";
        EXPECT_EQ(manifest["tracks"][i].value("bpm", 0.0), kStages[i].bpm) << "stage " << i;
        EXPECT_EQ(manifest["tracks"][i].value("bars", 0), kStages[i].bars) << "stage " << i;
    }
    ASSERT_TRUE(manifest["title"].is_object());
    EXPECT_EQ(manifest["title"].value("loop", ""), "whole file");
    for (const char* effect : kEffects) {
        EXPECT_TRUE(manifest["effects"].contains(effect)) << effect;
    }
}

TEST(StageTracks, LastTheirChartAtTheirTempoAndStartOnTheFirstBeat) {
    const nlohmann::json manifest = Manifest();
    ASSERT_TRUE(manifest.is_object());
    for (const StageTempo& stage : kStages) {
        SCOPED_TRACE("stage " + std::to_string(stage.stage));
        const std::string file = StageFile(manifest, stage.stage);
        ASSERT_FALSE(file.empty());
        const Pcm& pcm = Decoded(file);
        ASSERT_GT(pcm.Frames(), 0u) << "cannot decode " << file;
        EXPECT_EQ(pcm.rate, kRate);
        EXPECT_EQ(pcm.channels, 2);
        const size_t music = MusicFrames(stage.bars, stage.bpm);
        EXPECT_GE(pcm.Frames(), music) << file << " is shorter than its " << stage.bars << " bars";
        EXPECT_LE(pcm.Frames(), music + 2 * kRate)
            << file << " rings on for more than 2 s after its last bar";
        // The first beat is at sample 0: something must sound within 10 ms.
        EXPECT_LE(FirstOnset(pcm, 0.01f * pcm.Peak()), static_cast<size_t>(kRate / 100)) << file;
        // The end of the file is the end of the ring-out, not a cut-off note.
        const size_t tail = std::min<size_t>(pcm.Frames(), kRate / 100);
        float last = 0.0f;
        for (size_t i = pcm.samples.size() - tail * pcm.channels; i < pcm.samples.size(); ++i) {
            last = std::max(last, std::fabs(pcm.samples[i]));
        }
        EXPECT_LT(last, 0.01f) << file << " ends with a click";
    }
}

TEST(MusicLoudness, StageTracksAndTitleAgreeWithinOneAndAHalfDecibels) {
    const nlohmann::json manifest = Manifest();
    ASSERT_TRUE(manifest.is_object());
    std::vector<std::string> files;
    for (const auto& track : manifest["tracks"]) files.push_back(track.value("file", ""));
    if (manifest["title"].is_object())
        files.push_back(manifest["title"].value("file", ""));
    double quietest = 1e9, loudest = -1e9;
    std::string quietest_file, loudest_file;
    for (const std::string& file : files) {
        const Pcm& pcm = Decoded(file);
        ASSERT_GT(pcm.Frames(), 0u) << file;
        const double loudness = IntegratedLoudness(pcm);
        if (loudness < quietest)
            quietest = loudness, quietest_file = file;
        if (loudness > loudest)
            loudest = loudness, loudest_file = file;
        EXPECT_LT(pcm.Peak(), 1.0f) << file << " clips";
    }
    EXPECT_LE(loudest - quietest, 1.5) << loudest_file << " at " << loudest << " LUFS, "
                                       << quietest_file << " at " << quietest << " LUFS";
}

TEST(TitleMusic, LoopsWithoutAJump) {
    const nlohmann::json manifest = Manifest();
    ASSERT_TRUE(manifest.is_object() && manifest["title"].is_object());
    const Pcm& pcm = Decoded(manifest["title"].value("file", ""));
    ASSERT_GT(pcm.Frames(), static_cast<size_t>(kRate));
    EXPECT_EQ(pcm.rate, kRate);
    EXPECT_EQ(pcm.Frames(), manifest["title"].value("loop_end", size_t{0}));
    // The step from the last frame to the first must look like any other step of
    // the music: compare it with the largest steps inside the file.
    std::vector<float> steps;
    for (size_t i = pcm.channels; i < pcm.samples.size(); ++i) {
        steps.push_back(std::fabs(pcm.samples[i] - pcm.samples[i - pcm.channels]));
    }
    std::nth_element(steps.begin(), steps.begin() + steps.size() * 999 / 1000, steps.end());
    const float typical_large_step = steps[steps.size() * 999 / 1000];
    for (int c = 0; c < pcm.channels; ++c) {
        const float wrap =
            std::fabs(pcm.samples[c] - pcm.samples[pcm.samples.size() - pcm.channels + c]);
        EXPECT_LE(wrap, typical_large_step) << "channel " << c;
    }
    // And the music must go on across the wrap, not fade out and in again.
    auto rms = [&](size_t from, size_t count) {
        double sum = 0.0;
        for (size_t i = from * pcm.channels; i < (from + count) * pcm.channels; ++i)
            sum += pcm.samples[i] * pcm.samples[i];
        return std::sqrt(sum / (count * pcm.channels));
    };
    const size_t quarter_second = kRate / 4;
    EXPECT_GT(rms(0, quarter_second), 0.01);
    EXPECT_GT(rms(pcm.Frames() - quarter_second, quarter_second), 0.01);
}

TEST(SoundEffects, AreShortStartAtOnceAndEndInSilence) {
    const nlohmann::json manifest = Manifest();
    ASSERT_TRUE(manifest.is_object());
    for (const char* effect : kEffects) {
        SCOPED_TRACE(effect);
        const std::string file = manifest["effects"][effect].value("file", "");
        const Pcm& pcm = Decoded(file);
        ASSERT_GT(pcm.Frames(), 0u) << "cannot decode " << file;
        EXPECT_EQ(pcm.rate, kRate);
        EXPECT_LE(pcm.Frames(), static_cast<size_t>(4 * kRate)) << "an effect is a short sound";
        EXPECT_EQ(pcm.channels, 1) << "effects are kept decoded: one channel";
        const float peak = pcm.Peak();
        EXPECT_GT(peak, 0.05f) << "nearly silent";
        EXPECT_LT(peak, 1.0f) << "clips";
        // A button sound must answer the touch at once.
        EXPECT_LE(FirstOnset(pcm, 0.05f * peak), static_cast<size_t>(kRate / 100));
        const size_t tail = std::min<size_t>(pcm.Frames(), kRate / 200);
        float last = 0.0f;
        for (size_t i = pcm.samples.size() - tail * pcm.channels; i < pcm.samples.size(); ++i) {
            last = std::max(last, std::fabs(pcm.samples[i]));
        }
        EXPECT_LT(last, 0.01f) << "ends with a click";
    }
}

}  // namespace
