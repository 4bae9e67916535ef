// Streamed clips against the same track decoded whole. On the headless host
// (one game frame of samples mixed per frame) a source playing the streamed clip
// must put exactly the same values into the output and report exactly the same
// positions as one playing the decoded clip, whatever it is made to do; sample
// reads must return the same values; a decoder that is late must cost silence,
// never the position.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_clock.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/audio_voice.h"
#include "platform/audio/ogg_decoder.h"
#include "platform/audio/stream_worker.h"
#include "platform/engine/assets.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/object.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_host.h"
#include "platform/system/log.h"
#include "platform/system/main_thread_queue.h"
#include "test_ogg.h"

namespace engine {
namespace {

struct Track {
    const char* name;
    int rate;
    int channels;
    double seconds;
    const char* synth;
};

void PrintTo(const Track& track, std::ostream* os) {
    *os << track.name;
}

// Both are several rings long, so playing them wraps the ring again and again.
// The mono one is at half the output's rate: every value the mixer takes from
// it is interpolated between two frames.
const Track kTracks[] = {
    {"stereo", 44100, 2, 9.0, "sine 200-4000 pinknoise"},
    {"mono", 22050, 1, 7.0, "square 300-900"},
};

// The files of every track, made once for the whole program.
class Files {
  public:
    static const std::filesystem::path& Of(const Track& track) {
        static TestOggFolder folder;
        static std::map<std::string, std::filesystem::path> made;
        auto it = made.find(track.name);
        if (it == made.end()) {
            it = made.emplace(track.name, folder.Make(track.name, track.rate, track.channels,
                                                      track.seconds, track.synth))
                     .first;
        }
        return it->second;
    }
};

struct ClipPair {
    AudioClipPtr decoded;
    AudioClipPtr streamed;
};

ClipPair Open(const Track& track) {
    ClipPair pair;
    const std::filesystem::path& file = Files::Of(track);
    std::string error;
    pair.decoded = DecodeOggFile(file, track.name, &error);
    EXPECT_TRUE(pair.decoded) << error;
    pair.streamed = OpenOggStream(file, track.name, &error);
    EXPECT_TRUE(pair.streamed) << error;
    return pair;
}

// Everything a listener and the game could observe, frame by frame.
struct Heard {
    std::vector<float> output;  // every mixed stereo frame
    std::vector<double> positions;
    std::vector<int> samples;
    std::vector<bool> playing;
};

using Script = std::function<void(int frame, AudioSource& source)>;

// Plays `clip` on the headless host for `frames` game frames; before each, the
// script may do to the source what the game would.
Heard PlayOnHost(const AudioClipPtr& clip, int frames, const Script& script) {
    HeadlessHost::Options options;
    options.http = false;
    HeadlessHost host(options);
    host.Audio()->SetCapture(true);
    Object* object = Object::Create("Player");
    auto* source = object->AddComponent<AudioSource>();
    source->SetClip(clip);
    Heard heard;
    for (int f = 0; f < frames; ++f) {
        script(f, *source);
        host.Step();
        heard.positions.push_back(source->Voice().ExactPosition());
        heard.samples.push_back(source->TimeSamples());
        heard.playing.push_back(source->IsPlaying());
    }
    heard.output = host.Audio()->Captured();
    return heard;
}

void ExpectSameAsDecoded(const Heard& streamed, const Heard& decoded) {
    ASSERT_EQ(streamed.output.size(), decoded.output.size());
    if (std::memcmp(streamed.output.data(), decoded.output.data(),
                    streamed.output.size() * sizeof(float)) != 0) {
        std::size_t i = 0;
        while (std::memcmp(&streamed.output[i], &decoded.output[i], sizeof(float)) == 0) {
            ++i;
        }
        ADD_FAILURE() << "output frame " << i / 2 << " (game frame " << i / 2 / 735
                      << ") differs: " << streamed.output[i] << " instead of " << decoded.output[i];
    }
    for (std::size_t f = 0; f < decoded.positions.size(); ++f) {
        ASSERT_EQ(streamed.positions[f], decoded.positions[f]) << "frame " << f;
        ASSERT_EQ(streamed.samples[f], decoded.samples[f]) << "frame " << f;
        ASSERT_EQ(streamed.playing[f], decoded.playing[f]) << "frame " << f;
    }
    // Silence on both sides would prove nothing.
    float loudest = 0.0f;
    for (float v : decoded.output) {
        loudest = std::max(loudest, std::abs(v));
    }
    EXPECT_GT(loudest, 0.05f);
}

class StreamedClipTest : public ::testing::TestWithParam<Track> {
  protected:
    void SetUp() override { clips_ = Open(GetParam()); }
    int Length() const { return clips_.decoded->samples(); }
    // Game frames that the whole track lasts at the output's 44.1 kHz.
    int TrackFrames() const { return static_cast<int>(std::ceil(GetParam().seconds * 60.0)); }

    ClipPair clips_;
};

TEST_P(StreamedClipTest, DescribesTheTrackAsTheDecodedClipDoes) {
    ASSERT_TRUE(clips_.streamed && clips_.decoded);
    EXPECT_TRUE(clips_.streamed->streamed());
    EXPECT_FALSE(clips_.decoded->streamed());
    EXPECT_EQ(clips_.streamed->name(), clips_.decoded->name());
    EXPECT_EQ(clips_.streamed->samples(), clips_.decoded->samples());
    EXPECT_EQ(clips_.streamed->channels(), GetParam().channels);
    EXPECT_EQ(clips_.streamed->frequency(), GetParam().rate);
    EXPECT_FLOAT_EQ(clips_.streamed->length(), clips_.decoded->length());
    // It holds no samples of its own, and none can be written into it.
    EXPECT_EQ(clips_.streamed->RawData(), nullptr);
    LogCapture log;
    EXPECT_FALSE(clips_.streamed->SetData(std::vector<float>(8, 0.5f), 0));
    EXPECT_TRUE(log.Contains("is streamed"));
}

TEST_P(StreamedClipTest, SampleReadsOfAnyRangeMatchTheDecodedClip) {
    const int length = Length();
    const int channels = GetParam().channels;
    struct Range {
        int offset;
        int values;
    };
    std::vector<Range> ranges = {
        {0, channels},                   // the first frame
        {0, 4096 * channels},            // from the start
        {length / 2, channels},          // then reading on without a seek
        {length / 2 + 1, 7 * channels},  //
        {length / 3, 3},                 // a part of a frame at the end (stereo)
        {1000, 50000 * channels},        // back again, a long range
        {length - 100, 100 * channels},  // the last frames
        {length - 100, 1000},            // past the end: silence
        {length, 10},                    // at the end: all silence
    };
    std::mt19937 random(20261224);
    for (int i = 0; i < 30; ++i) {
        const int offset = static_cast<int>(random() % static_cast<unsigned>(length));
        ranges.push_back({offset, static_cast<int>(1 + random() % 20000)});
    }
    for (const Range& r : ranges) {
        SCOPED_TRACE("offset " + std::to_string(r.offset) + ", " + std::to_string(r.values) +
                     " values");
        std::vector<float> streamed(static_cast<std::size_t>(r.values), -9.0f);
        std::vector<float> decoded(static_cast<std::size_t>(r.values), -7.0f);
        ASSERT_TRUE(clips_.decoded->GetData(decoded, r.offset));
        ASSERT_TRUE(clips_.streamed->GetData(streamed, r.offset));
        ASSERT_EQ(std::memcmp(streamed.data(), decoded.data(), decoded.size() * sizeof(float)), 0);
    }
    std::vector<float> some(16);
    LogCapture log;
    EXPECT_FALSE(clips_.streamed->GetData(some, -1));
    EXPECT_FALSE(clips_.streamed->GetData(some, length + 1));
}

// What the game does to a source, as scripts run on both clips.
struct Case {
    const char* what;
    // The frames to run, given the track's length in game frames.
    int (*frames)(int trackFrames);
    std::function<Script(int length, int rate)> make;
};

const Case kCases[] = {
    {"plays through to its end and stops there", [](int track) { return track + 30; },
     [](int, int) {
         return Script([](int f, AudioSource& s) {
             if (f == 0)
                 s.Play();
         });
     }},
    {"seeks forward and back while playing and paused", [](int) { return 170; },
     [](int length, int rate) {
         return Script([length, rate](int f, AudioSource& s) {
             switch (f) {
                 case 0:
                     s.Play();
                     break;
                 case 20:
                     s.SetTimeSamples(length * 7 / 10);
                     break;  // far ahead
                 case 40:
                     s.SetTimeSamples(length / 10);
                     break;  // far back
                 case 45:
                     s.SetTimeSamples(length / 10 + 3000);
                     break;  // a little ahead
                 case 60:
                     s.SetTime(0.5f * static_cast<float>(length) / rate);
                     break;
                 case 80:
                     s.Pause();
                     break;
                 case 85:
                     s.SetTimeSamples(length / 3);
                     break;
                 case 90:
                     s.UnPause();
                     break;
                 case 110:
                     s.SetTimeSamples(length - 3000);
                     break;  // runs out
                 case 140:
                     s.Play();
                     break;  // from the start
                 default:
                     break;
             }
         });
     }},
    {"starts and ends at audio-clock times", [](int) { return 250; },
     [](int length, int) {
         return Script([length](int f, AudioSource& s) {
             switch (f) {
                 case 0:
                     s.PlayScheduled(Audio::DspTime() + 0.3013);
                     break;
                 case 50:
                     s.SetScheduledEndTime(Audio::DspTime() + 0.417);
                     break;
                 case 90:
                     s.SetTimeSamples(length / 2);
                     break;  // kept while stopped
                 case 91:
                     s.PlayScheduled(Audio::DspTime() + 0.0507);
                     break;
                 case 100:
                     s.SetScheduledEndTime(Audio::DspTime() + 2.0);
                     break;
                 default:
                     break;
             }
         });
     }},
    {"changes speed and pauses", [](int) { return 150; },
     [](int, int) {
         return Script([](int f, AudioSource& s) {
             switch (f) {
                 case 0:
                     s.Play();
                     break;
                 case 15:
                     s.SetPitch(1.37f);
                     break;
                 case 40:
                     s.Pause();
                     break;
                 case 50:
                     s.UnPause();
                     break;
                 case 60:
                     s.SetPitch(0.61f);
                     break;
                 case 90:
                     s.SetPitch(2.0f);
                     break;
                 default:
                     break;
             }
         });
     }},
    {"loops across its end, then plays out once the loop is off",
     [](int track) { return 3 * track + 30; },
     [](int length, int) {
         auto wraps = std::make_shared<int>(0);
         auto last = std::make_shared<double>(0.0);
         return Script([length, wraps, last](int f, AudioSource& s) {
             if (f == 0) {
                 s.SetLoop(true);
                 s.SetTimeSamples(length - 20000);
                 s.Play();
             }
             const double position = s.Voice().ExactPosition();
             if (position < *last && ++*wraps == 2) {
                 s.SetLoop(false);  // this lap is the last
             }
             *last = position;
         });
     }},
    {"stops and plays again; the clip set again plays from the start", [](int) { return 110; },
     [](int length, int) {
         return Script([length](int f, AudioSource& s) {
             switch (f) {
                 case 0:
                     s.Play();
                     break;
                 case 30:
                     s.Stop();
                     break;
                 case 31:
                     s.Play();
                     break;
                 case 50:
                     s.SetClip(s.Clip());
                     break;
                 case 51:
                     s.Play();
                     break;
                 case 70:
                     s.SetTimeSamples(length / 2);
                     break;
                 case 71:
                     s.SetClip(s.Clip());
                     break;
                 case 72:
                     s.Play();
                     break;
                 default:
                     break;
             }
         });
     }},
};

TEST_P(StreamedClipTest, PlaysTheSameSamplesAtTheSamePositionsAsTheDecodedClip) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const int frames = c.frames(TrackFrames());
        const Heard decoded = PlayOnHost(clips_.decoded, frames, c.make(Length(), GetParam().rate));
        const Heard streamed =
            PlayOnHost(clips_.streamed, frames, c.make(Length(), GetParam().rate));
        ExpectSameAsDecoded(streamed, decoded);
    }
}

TEST_P(StreamedClipTest, EachSourceOfAClipPlaysFromARingOfItsOwn) {
    // Two sources of one clip, the second a clone of the first, a second apart:
    // the output is their sum, as with the decoded clip.
    auto run = [this](const AudioClipPtr& clip) {
        HeadlessHost::Options options;
        options.http = false;
        HeadlessHost host(options);
        host.Audio()->SetCapture(true);
        Object* first = Object::Create("First");
        auto* a = first->AddComponent<AudioSource>();
        a->SetClip(clip);
        a->SetVolume(0.5f);
        a->Play();
        host.Step(60);
        auto* b = Instantiate(*first)->GetComponent<AudioSource>();
        b->Play();
        host.Step(30);
        a->SetTimeSamples(Length() / 2);
        host.Step(60);
        return host.Audio()->Captured();
    };
    const std::vector<float> decoded = run(clips_.decoded);
    const std::vector<float> streamed = run(clips_.streamed);
    ASSERT_EQ(streamed.size(), decoded.size());
    EXPECT_EQ(std::memcmp(streamed.data(), decoded.data(), decoded.size() * sizeof(float)), 0);
}

INSTANTIATE_TEST_SUITE_P(Tracks, StreamedClipTest, ::testing::ValuesIn(kTracks),
                         [](const ::testing::TestParamInfo<Track>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// An output that takes its blocks without waiting for anything, as a sound
// device's callback does.
class ImpatientDevice final : public AudioOutput {
  public:
    ImpatientDevice() { AudioMixer::Instance().AttachOutput(this); }
    ~ImpatientDevice() override { AudioMixer::Instance().DetachOutput(this); }
    ImpatientDevice(const ImpatientDevice&) = delete;
    ImpatientDevice& operator=(const ImpatientDevice&) = delete;

    int SampleRate() const override { return 44100; }
    double HeardFrame() const override { return static_cast<double>(mixed_); }

    const std::vector<float>& Mix(int frames) {
        block_.assign(2 * static_cast<std::size_t>(frames), 0.0f);
        AudioMixer::Instance().Mix(block_.data(), frames);
        mixed_ += frames;
        return block_;
    }

  private:
    std::vector<float> block_;
    std::int64_t mixed_ = 0;
};

constexpr int kBlock = 512;

bool Silent(const std::vector<float>& block) {
    return std::all_of(block.begin(), block.end(), [](float v) { return v == 0.0f; });
}

// Runs the posted log lines until `text` has been logged or the worker has
// gone idle without logging it; returns how often it was logged.
int LoggedOnceIdle(LogCapture& log, std::string_view text) {
    EXPECT_TRUE(StreamWorker::Instance().WaitUntilIdle(10.0));
    MainThreadQueue::Instance().RunPending();
    return log.Count(text);
}

class LateDecoderTest : public ::testing::Test {
  protected:
    void TearDown() override { StreamWorker::Instance().SetHeld(false); }
};

TEST_F(LateDecoderTest, ABlockNotDecodedYetIsSilentLoggedOnceAndThePositionStaysTrue) {
    const ClipPair clips = Open(kTracks[0]);
    ASSERT_TRUE(clips.streamed);
    const int length = clips.decoded->samples();
    LogCapture log;
    const std::string warning = "decoder of 'stereo' fell behind";
    StreamWorker::Instance().SetHeld(true);
    ImpatientDevice device;
    AudioVoice voice;
    voice.SetClip(clips.streamed);
    voice.Play();
    for (int k = 1; k <= 3; ++k) {
        EXPECT_TRUE(Silent(device.Mix(kBlock))) << k;
        EXPECT_EQ(voice.ExactPosition(), static_cast<double>(k * kBlock));
    }
    EXPECT_TRUE(voice.IsPlaying());

    // Once the worker is back the blocks carry the track from where the
    // position has got to.
    StreamWorker::Instance().SetHeld(false);
    ASSERT_TRUE(AudioMixer::Instance().AwaitStreams(kBlock, 10.0));
    const std::vector<float> block = device.Mix(kBlock);
    std::vector<float> expected(2 * kBlock);
    ASSERT_TRUE(clips.decoded->GetData(expected, 3 * kBlock));
    EXPECT_EQ(std::memcmp(block.data(), expected.data(), expected.size() * sizeof(float)), 0);
    EXPECT_EQ(LoggedOnceIdle(log, warning), 1);

    // A seek that the worker cannot follow in time: silent again, the position
    // exactly where the seek put it, and no second log line.
    StreamWorker::Instance().SetHeld(true);
    voice.SetTimeSamples(length / 2);
    EXPECT_TRUE(Silent(device.Mix(kBlock)));
    EXPECT_EQ(voice.ExactPosition(), static_cast<double>(length / 2 + kBlock));
    StreamWorker::Instance().SetHeld(false);
    ASSERT_TRUE(AudioMixer::Instance().AwaitStreams(kBlock, 10.0));
    const std::vector<float> after = device.Mix(kBlock);
    ASSERT_TRUE(clips.decoded->GetData(expected, length / 2 + kBlock));
    EXPECT_EQ(std::memcmp(after.data(), expected.data(), expected.size() * sizeof(float)), 0);
    EXPECT_EQ(LoggedOnceIdle(log, warning), 1);
}

// A track of `length` mono frames whose frame i holds (i + 1) / 1e6, with data
// for only the first `holds` of them; or one that cannot be opened at all.
AudioClipPtr RampTrack(const std::string& name, int length, int holds, bool opens = true) {
    class Ramp final : public TrackDecoder {
      public:
        explicit Ramp(int holds) : holds_(holds) {}
        bool Seek(int frame) override {
            next_ = frame;
            return true;
        }
        int Read(float* out, int frames) override {
            const int n = std::max(0, std::min(frames, holds_ - next_));
            for (int i = 0; i < n; ++i) {
                out[i] = static_cast<float>(next_ + i + 1) / 1e6f;
            }
            next_ += n;
            return n;
        }

      private:
        int holds_;
        int next_ = 0;
    };
    return AudioClip::FromStream(
        name, length, 1, 44100,
        [holds, opens](std::string* error) -> std::unique_ptr<TrackDecoder> {
            if (!opens) {
                *error = "the file has gone";
                return nullptr;
            }
            return std::make_unique<Ramp>(holds);
        });
}

TEST_F(LateDecoderTest, DataThatEndsEarlyOrCannotBeOpenedPlaysSilenceWithOneLogLine) {
    struct Case {
        const char* name;
        int holds;
        bool opens;
        const char* logged;
    };
    const int length = 3 * 44100;
    for (const Case& c : {Case{"short", 44100 + 123, true, "the data ends at frame 44223"},
                          Case{"gone", 0, false, "the file has gone"}}) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const Heard heard =
            PlayOnHost(RampTrack(c.name, length, c.holds, c.opens), 200, [](int f, AudioSource& s) {
                if (f == 0)
                    s.Play();
            });
        // The frames it holds, then silence to the end; the position runs
        // through the whole stated length all the same.
        for (int i = 0; i < length; ++i) {
            const float want = i < c.holds ? static_cast<float>(i + 1) / 1e6f : 0.0f;
            ASSERT_EQ(heard.output[2 * static_cast<std::size_t>(i)], want) << i;
        }
        const std::size_t endFrame = static_cast<std::size_t>(length) / 735;
        EXPECT_TRUE(heard.playing[endFrame - 1]);
        EXPECT_FALSE(heard.playing[endFrame + 1]);
        EXPECT_EQ(
            LoggedOnceIdle(log, std::string("can't stream sound '") + c.name + "': " + c.logged),
            1);
    }
}

TEST_F(LateDecoderTest, AFileCutShortIsDecodedWholeSoNothingOfItIsLost) {
    // Its last whole page states a length that is less than decoding delivers.
    TestOggFolder folder;
    const std::filesystem::path cut = folder.Dir() / "cut.ogg";
    {
        std::ifstream in(Files::Of(kTracks[0]), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    std::string error;
    AudioClipPtr decoded = DecodeOggFile(cut, "cut", &error);
    ASSERT_TRUE(decoded) << error;
    LogCapture log;
    AudioClipPtr opened = OpenOggStream(cut, "cut", &error);
    ASSERT_TRUE(opened) << error;
    EXPECT_FALSE(opened->streamed());
    EXPECT_TRUE(log.Contains("does not end with its last page"));
    ASSERT_EQ(opened->samples(), decoded->samples());
    EXPECT_EQ(
        std::memcmp(opened->RawData(), decoded->RawData(), decoded->RawSize() * sizeof(float)), 0);
}

class StreamAssetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(folder_.Dir() / "music");
        std::filesystem::copy_file(Files::Of(kTracks[0]), folder_.Dir() / "music" / "track.ogg");
        std::ofstream(folder_.Dir() / "music" / "garbage.ogg", std::ios::binary)
            << std::string(4000, 'x');
        Assets::Instance().Clear();
        Assets::Instance().SetRoot(folder_.Dir());
    }
    void TearDown() override { Assets::Instance().Clear(); }
    TestOggFolder folder_;
};

TEST_F(StreamAssetsTest, LoadStreamOpensTheNamedTrackOnceAndReportsWhatItCannotOpen) {
    Assets& assets = Assets::Instance();
    LogCapture log;
    AudioClipPtr track = assets.LoadStream("music/track");
    ASSERT_TRUE(track);
    EXPECT_TRUE(track->streamed());
    EXPECT_EQ(track->name(), "music/track");
    EXPECT_EQ(track->samples(), static_cast<int>(kTracks[0].seconds * kTracks[0].rate));
    EXPECT_EQ(assets.LoadStream("music/track"), track);  // shared by name
    EXPECT_EQ(assets.FindClip("music/track"), track);

    struct Bad {
        const char* name;
        const char* reason;
    };
    for (const Bad& bad :
         {Bad{"music/missing", "no such file"}, Bad{"music/garbage", "not an Ogg Vorbis stream"}}) {
        SCOPED_TRACE(bad.name);
        EXPECT_EQ(assets.LoadStream(bad.name), nullptr);
        EXPECT_EQ(assets.LoadStream(bad.name), nullptr);
        EXPECT_EQ(log.Count(std::string("can't load sound '") + bad.name), 1);
        EXPECT_TRUE(log.Contains(bad.reason));
    }

    // A sound loaded whole already, or made in code, is handed out as it is.
    AudioClipPtr whole;
    std::filesystem::copy_file(Files::Of(kTracks[1]), folder_.Dir() / "music" / "whole.ogg");
    assets.LoadClip("music/whole", [&](AudioClipPtr clip) { whole = clip; });
    ASSERT_TRUE(assets.WaitForClips(30.0));
    ASSERT_TRUE(whole);
    EXPECT_EQ(assets.LoadStream("music/whole"), whole);
    AudioClipPtr builtIn = assets.LoadStream("sound/demo_loop");
    ASSERT_TRUE(builtIn);
    EXPECT_FALSE(builtIn->streamed());
}

}  // namespace
}  // namespace engine
