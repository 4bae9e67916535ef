// The mixer, voices and the headless output together: positions, scheduling and
// the samples that reach the output.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio/audio_clock.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_voice.h"
#include "platform/headless/headless_audio.h"
#include "platform/system/log.h"

namespace engine {
namespace {

// Plays synthetic clips through AudioVoice, mixes them in steps of one game frame (735 output
// frames at 44.1 kHz) and checks both the position a voice reports and the values captured at the
// output. The fixture's headless output drives the mixer and records its samples, while one test
// attaches its own output and calls the mixer directly to separate mixed from heard frames. The
// mixer and the audio clock are shared by the whole process, and a new output starts counting
// frames from zero again. Settings must come before the mix that should use them. The last tests
// cover clip storage without any mixing.
constexpr int kRate = 44100;

// Mono clip whose frame i holds (i + 1) / 16384, so every output value names the
// clip frame it came from.
AudioClipPtr RampClip(int frames, int rate = kRate) {
    // Frame 0 holds 1/16384 and not zero, so the first clip frame can be told from silence.
    // Dividing by a power of two keeps the values exact in a float. Frames from 16384 on exceed
    // 1.0, and the sample checks look only at earlier ones.
    AudioClipPtr clip = AudioClip::Create("ramp", frames, 1, rate);
    std::vector<float> data(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        data[static_cast<std::size_t>(i)] = static_cast<float>(i + 1) / 16384.0f;
    }
    clip->SetData(data, 0);
    return clip;
}

float RampValue(int frame) {
    return static_cast<float>(frame + 1) / 16384.0f;
}

class AudioMixerTest : public ::testing::Test {
  protected:
    // Capture is on before the first mix, so output frame 0 is recorded too.
    AudioMixerTest() : out_(kRate, false) { out_.SetCapture(true); }
    // Left channel of captured output frame f.
    float Left(std::int64_t f) const {
        // Captured samples are interleaved stereo, two floats to a frame, counted from the frame
        // where capture began: with a start of 2205, frame 2206 is at index 2. The frame must have
        // been captured already, as the index is not checked.
        return out_.Captured()[static_cast<std::size_t>(2 * (f - out_.CaptureStart()))];
    }
    HeadlessAudio out_;
};

// A rate that does not divide by 60 leaves a fraction in each game frame. At 22050 a frame is
// 367.5 samples: the first gives 367, and sixty of 367 would make only 22020, so the remainder has
// to be carried to reach 22050 in one second.
TEST(HeadlessAudioTest, FramesPerGameFrameCarryTheRounding) {
    struct Case {
        int rate;
        int first;
        std::int64_t perSecond;
    };
    for (const Case& c : {Case{44100, 735, 44100}, Case{48000, 800, 48000}, Case{44056, 734, 44056},
                          Case{22050, 367, 22050}}) {
        HeadlessAudio out(c.rate, false);
        EXPECT_EQ(out.MixFrame(), c.first) << c.rate;
        for (int i = 1; i < 60; ++i) {
            out.MixFrame();
        }
        EXPECT_EQ(Audio::MixedSamples(), c.perSecond) << c.rate;
        EXPECT_DOUBLE_EQ(Audio::DspTime(), 1.0) << c.rate;
        // With the 60 frames above this makes 600, ten seconds, where a small rounding drift would
        // have added up.
        for (int i = 0; i < 540; ++i) {
            out.MixFrame();
        }
        EXPECT_EQ(Audio::MixedSamples(), 10 * c.perSecond) << c.rate;
    }
}

TEST_F(AudioMixerTest, PlayAdvancesExactlyOneFrameOfSamplesPerFrame) {
    AudioVoice voice;
    voice.SetClip(RampClip(kRate * 2));
    voice.Play();
    EXPECT_TRUE(voice.IsPlaying());
    EXPECT_EQ(voice.TimeSamples(), 0);
    out_.MixFrame();
    EXPECT_EQ(voice.TimeSamples(), 735);
    out_.MixFrame();
    EXPECT_EQ(voice.TimeSamples(), 1470);
    EXPECT_FLOAT_EQ(voice.Time(), 1470.0f / kRate);
    EXPECT_FLOAT_EQ(Left(0), RampValue(0));
    EXPECT_FLOAT_EQ(Left(1469), RampValue(1469));
}

// The times are fractions of a second but must land on frames 1000 and 1900, both inside a game
// frame. The end is exclusive: 900 clip frames are heard, so output frame 1899 carries clip frame
// 899 and frame 1900 is silent.
TEST_F(AudioMixerTest, ScheduledPlayAndEndLandOnTheExactSample) {
    AudioVoice voice;
    voice.SetClip(RampClip(10000));
    const double start = 1000.0 / kRate;
    const double end = 1900.0 / kRate;
    voice.PlayScheduled(start);
    voice.SetScheduledEndTime(end);
    EXPECT_FALSE(voice.IsPlaying());
    out_.MixFrame();  // 0..734: not yet
    EXPECT_FALSE(voice.IsPlaying());
    EXPECT_EQ(voice.TimeSamples(), 0);
    out_.MixFrame();  // 735..1469: starts at 1000
    EXPECT_TRUE(voice.IsPlaying());
    EXPECT_EQ(voice.TimeSamples(), 470);
    out_.MixFrame();  // 1470..2204: ends at 1900
    EXPECT_FALSE(voice.IsPlaying());
    EXPECT_EQ(voice.TimeSamples(), 0);

    EXPECT_EQ(Left(999), 0.0f);
    EXPECT_FLOAT_EQ(Left(1000), RampValue(0));
    EXPECT_FLOAT_EQ(Left(1899), RampValue(899));
    EXPECT_EQ(Left(1900), 0.0f);
}

TEST_F(AudioMixerTest, HandOverBetweenTwoScheduledVoicesIsGapless) {
    // One voice ends exactly where the next begins, as section changes do.
    AudioVoice first;
    AudioVoice second;
    first.SetClip(RampClip(5000));
    second.SetClip(RampClip(5000));
    first.SetLoop(true);
    first.Play();
    out_.MixFrame();
    // The clock stands at 735 frames after one mix, so 300 more gives 1035. Both voices get the
    // same double, and both calls come before the mix that crosses it; otherwise a gap or an
    // overlap could appear.
    const double at = Audio::DspTime() + 300.0 / kRate;  // frame 1035
    second.PlayScheduled(at);
    first.SetScheduledEndTime(at);
    out_.MixFrame();
    EXPECT_FALSE(first.IsPlaying());
    EXPECT_TRUE(second.IsPlaying());
    EXPECT_EQ(second.TimeSamples(), 1470 - 1035);
    EXPECT_FLOAT_EQ(Left(1034), RampValue(1034));
    EXPECT_FLOAT_EQ(Left(1035), RampValue(0));
}

TEST_F(AudioMixerTest, PitchScalesTheSpeedAndInterpolates) {
    struct Case {
        float pitch;
        int afterOneFrame;
    };
    // At pitch 0.5 a game frame moves the voice 367.5 clip frames, and the reported position drops
    // the half.
    for (const Case& c : {Case{2.0f, 1470}, Case{0.5f, 367}, Case{1.0f, 735}}) {
        AudioVoice voice;
        voice.SetClip(RampClip(kRate));
        voice.SetPitch(c.pitch);
        voice.Play();
        out_.MixFrame();
        EXPECT_EQ(voice.TimeSamples(), c.afterOneFrame) << c.pitch;
        voice.Stop();
    }
    // At half speed, output frame 1 lies halfway between clip frames 0 and 1.
    AudioVoice half;
    half.SetClip(RampClip(kRate));
    half.SetPitch(0.5f);
    half.Play();
    // Setting capture again restarts it here, so CaptureStart() is the output frame where this
    // voice begins, after the three frames mixed in the loop.
    out_.SetCapture(true);
    out_.MixFrame();
    EXPECT_FLOAT_EQ(Left(out_.CaptureStart() + 1), (RampValue(0) + RampValue(1)) / 2);
}

TEST_F(AudioMixerTest, ClipOfAnotherRateIsResampled) {
    AudioVoice voice;
    voice.SetClip(RampClip(22050, 22050));
    voice.Play();
    out_.MixFrame();
    EXPECT_EQ(voice.TimeSamples(), 367);  // 735 output frames at half the rate
    // Time() keeps the half frame that TimeSamples() drops. 367.5 / 22050 equals 735 / 44100,
    // while 367 / 22050 would be about 0.00002 s short and fail this tolerance.
    EXPECT_NEAR(voice.Time(), 735.0f / kRate, 1e-6);
}

TEST_F(AudioMixerTest, PitchChangeMidPlayKeepsThePositionContinuous) {
    AudioVoice voice;
    voice.SetClip(RampClip(kRate));
    voice.Play();
    out_.MixFrame();
    // The new speed counts only from here on. Scaling all the time played so far would make the
    // position jump from 735 to 1470.
    voice.SetPitch(2.0f);
    EXPECT_EQ(voice.TimeSamples(), 735);
    out_.MixFrame();
    EXPECT_EQ(voice.TimeSamples(), 735 + 1470);
}

TEST_F(AudioMixerTest, LoopWrapsToTheStart) {
    AudioVoice voice;
    voice.SetClip(RampClip(1000));
    voice.SetLoop(true);
    voice.Play();
    out_.MixFrame();
    out_.MixFrame();
    EXPECT_TRUE(voice.IsPlaying());
    EXPECT_EQ(voice.TimeSamples(), 470);
    EXPECT_FLOAT_EQ(Left(999), RampValue(999));
    EXPECT_FLOAT_EQ(Left(1000), RampValue(0));
    // Together with the two frames above this is 60, or 44100 samples: 44 full laps of 1000 and
    // 100 over.
    for (int i = 0; i < 58; ++i) {
        out_.MixFrame();
    }
    EXPECT_EQ(voice.TimeSamples(), kRate % 1000);
}

TEST_F(AudioMixerTest, NonLoopingVoiceStopsAndRewindsAtTheEnd) {
    AudioVoice voice;
    voice.SetClip(RampClip(1000));
    voice.Play();
    out_.MixFrame();
    out_.MixFrame();
    EXPECT_FALSE(voice.IsPlaying());
    EXPECT_EQ(voice.TimeSamples(), 0);
    EXPECT_FLOAT_EQ(Left(999), RampValue(999));
    EXPECT_EQ(Left(1000), 0.0f);
}

TEST_F(AudioMixerTest, PauseAndUnPauseKeepThePosition) {
    AudioVoice voice;
    voice.SetClip(RampClip(kRate));
    voice.Play();
    out_.MixFrame();
    // Output frames 735 to 2939 are mixed while the voice is paused. The fifth game frame begins
    // at 2940 and must carry on with clip frame 735.
    voice.Pause();
    EXPECT_FALSE(voice.IsPlaying());
    for (int i = 0; i < 3; ++i) {
        out_.MixFrame();
    }
    EXPECT_EQ(voice.TimeSamples(), 735);
    EXPECT_EQ(Left(735), 0.0f);
    voice.UnPause();
    EXPECT_TRUE(voice.IsPlaying());
    out_.MixFrame();
    EXPECT_EQ(voice.TimeSamples(), 1470);
    EXPECT_FLOAT_EQ(Left(4 * 735), RampValue(735));
}

TEST_F(AudioMixerTest, SeekStopAndClipChange) {
    AudioVoice voice;
    voice.SetClip(RampClip(kRate));
    voice.SetTimeSamples(5000);  // kept while stopped, used by the next Play
    EXPECT_EQ(voice.TimeSamples(), 5000);
    voice.Play();
    out_.MixFrame();
    EXPECT_EQ(voice.TimeSamples(), 5735);
    EXPECT_FLOAT_EQ(Left(0), RampValue(5000));
    voice.SetTime(0.5f);
    // A seek is visible at once, without a mix in between.
    EXPECT_EQ(voice.TimeSamples(), kRate / 2);
    voice.SetTimeSamples(kRate * 10);  // clamped inside the clip
    EXPECT_EQ(voice.TimeSamples(), kRate - 1);
    voice.Stop();
    EXPECT_FALSE(voice.IsPlaying());
    EXPECT_EQ(voice.TimeSamples(), 0);
    voice.Play();
    out_.MixFrame();
    // Setting a clip on a playing voice stops it and rewinds it to 0.
    voice.SetClip(RampClip(100));
    EXPECT_FALSE(voice.IsPlaying());
    EXPECT_EQ(voice.TimeSamples(), 0);
}

TEST_F(AudioMixerTest, PlayWithoutClipWarnsAndDoesNothing) {
    LogCapture log;
    AudioVoice voice;
    voice.Play();
    voice.PlayScheduled(1.0);
    EXPECT_FALSE(voice.IsPlaying());
    // One warning from Play and one from PlayScheduled.
    EXPECT_EQ(log.Count("no clip"), 2);
}

TEST_F(AudioMixerTest, VolumesOfVoiceAndGroupMultiply) {
    AudioVoice music;
    music.SetClip(RampClip(kRate));
    music.SetGroup(AudioGroup::Music);
    music.SetVolume(0.5f);
    AudioMixer::Instance().SetGroupVolume(AudioGroup::Music, 0.5f);
    music.Play();
    out_.MixFrame();
    // The group volume belongs to the shared mixer, so it is put back for the tests that follow.
    // The frame checked below is already mixed and keeps the factor 0.5 * 0.5.
    AudioMixer::Instance().SetGroupVolume(AudioGroup::Music, 1.0f);
    EXPECT_FLOAT_EQ(Left(100), RampValue(100) * 0.25f);
    // Volumes above 1 are clamped to 1.
    music.SetVolume(7.0f);
    EXPECT_EQ(music.Volume(), 1.0f);
}

TEST_F(AudioMixerTest, StereoClipKeepsItsChannelsAndVoicesSum) {
    AudioClipPtr stereo = AudioClip::Create("st", 10, 2, kRate);
    std::vector<float> data(20);
    // Opposite signs make a mono downmix come out as 0 and swapped channels come out negated. Two
    // voices on the same clip then double each side to 0.5.
    for (int i = 0; i < 10; ++i) {
        data[2 * i] = 0.25f;
        data[2 * i + 1] = -0.25f;
    }
    stereo->SetData(data, 0);
    AudioVoice a;
    AudioVoice b;
    a.SetClip(stereo);
    b.SetClip(stereo);
    a.Play();
    b.Play();
    out_.MixFrame();
    EXPECT_FLOAT_EQ(out_.Captured()[0], 0.5f);
    EXPECT_FLOAT_EQ(out_.Captured()[1], -0.5f);
}

TEST_F(AudioMixerTest, CopiedVoiceTakesSettingsButNotPlayback) {
    AudioVoice voice;
    voice.SetClip(RampClip(kRate));
    voice.SetLoop(true);
    voice.SetPitch(1.5f);
    voice.Play();
    out_.MixFrame();
    AudioVoice copy(voice);
    EXPECT_FALSE(copy.IsPlaying());
    EXPECT_EQ(copy.TimeSamples(), 0);
    EXPECT_TRUE(copy.Loop());
    EXPECT_EQ(copy.Pitch(), 1.5f);
    EXPECT_EQ(copy.Clip(), voice.Clip());
}

// A host may change outputs while music plays (a device that comes back, a test
// that starts its own output); every voice goes on from where it was heard.
TEST_F(AudioMixerTest, NewOutputKeepsEveryVoiceWhereItWas) {
    struct Case {
        const char* name;
        bool loop;
        float pitch;
        bool pause;
        int expected;  // clip frames after 2 frames of 735 at the given pitch
    };
    const Case cases[] = {
        {"playing", false, 1.0f, false, 1470},
        {"paused", false, 1.0f, true, 1470},
        {"looping at pitch 1.5 past its end", true, 1.5f, false, 2205 % 1000},
    };
    for (const Case& c : cases) {
        HeadlessAudio first(kRate, false);
        AudioVoice voice;
        voice.SetClip(RampClip(c.loop ? 1000 : kRate));
        voice.SetLoop(c.loop);
        voice.SetPitch(c.pitch);
        voice.Play();
        first.MixFrame();
        first.MixFrame();
        if (c.pause) {
            voice.Pause();
        }
        ASSERT_EQ(voice.TimeSamples(), c.expected) << c.name;

        // The second output takes over while the first still exists. Its frame count starts
        // afresh, yet the voice's position must not move before anything is mixed.
        HeadlessAudio second(kRate, false);
        EXPECT_EQ(voice.TimeSamples(), c.expected) << c.name;
        EXPECT_EQ(voice.IsPlaying(), !c.pause) << c.name;
        second.MixSamples(10);
        // Ten output frames at pitch 1.5 are 15 clip frames, so the looping voice goes from 205 to
        // 220. A paused voice stays where it was.
        const double moved = c.pause ? 0.0 : 10.0 * c.pitch;
        const int after = c.loop ? static_cast<int>(c.expected + moved) % 1000
                                 : static_cast<int>(c.expected + moved);
        EXPECT_EQ(voice.TimeSamples(), after) << c.name;
    }
}

// An output that is heard `lag` frames after it is mixed, as a device is.
class LaggingOutput : public AudioOutput {
  public:
    explicit LaggingOutput(double lag) : lag_(lag) {}
    int SampleRate() const override { return kRate; }
    double HeardFrame() const override {
        // Held at 0 until more than the lag has been mixed; otherwise the heard frame would start
        // at -512.
        return std::max(0.0, static_cast<double>(AudioMixer::Instance().MixedFrames()) - lag_);
    }

  private:
    double lag_;
};

TEST(AudioHeardPositionTest, PositionsFollowTheHeardFrameOfTheOutput) {
    LaggingOutput output(512.0);
    AudioMixer& mixer = AudioMixer::Instance();
    // This output does not register itself, so the test attaches it here and detaches it at the
    // end, before the local object is destroyed.
    mixer.AttachOutput(&output);
    std::vector<float> block(2 * 1024);
    AudioVoice voice;
    voice.SetClip(RampClip(kRate));
    voice.Play();
    EXPECT_EQ(voice.TimeSamples(), 0);
    mixer.Mix(block.data(), 1024);
    EXPECT_EQ(voice.TimeSamples(), 512);  // mixed 1024, heard 512
    mixer.Mix(block.data(), 1024);
    EXPECT_EQ(voice.TimeSamples(), 1536);

    // A scheduled start is mixed ahead but reported only once it is heard.
    AudioVoice later;
    later.SetClip(RampClip(kRate));
    later.PlayScheduled(2100.0 / kRate);
    mixer.Mix(block.data(), 1024);  // mixed to 3072, heard 2560
    EXPECT_TRUE(later.IsPlaying());
    EXPECT_EQ(later.TimeSamples(), 460);
    AudioVoice pending;
    pending.SetClip(RampClip(kRate));
    // Frame 3000 is already mixed (3072) though not yet heard (2560). The voice must start all the
    // same.
    pending.PlayScheduled(3000.0 / kRate);
    mixer.Mix(block.data(), 1024);  // mixed to 4096, heard 3584
    EXPECT_TRUE(pending.IsPlaying());
    AudioVoice ahead;
    ahead.SetClip(RampClip(kRate));
    ahead.PlayScheduled(4200.0 / kRate);
    // The start at 4200 lies between the heard frame 3840 and the mixed frame 4352, so the voice
    // still reports itself as stopped at 0.
    mixer.Mix(block.data(), 256);  // mixed to 4352 (start mixed), heard 3840
    EXPECT_FALSE(ahead.IsPlaying());
    EXPECT_EQ(ahead.TimeSamples(), 0);
    mixer.Mix(block.data(), 512);  // heard 4352
    EXPECT_TRUE(ahead.IsPlaying());
    EXPECT_EQ(ahead.TimeSamples(), 152);
    mixer.DetachOutput(&output);
}

TEST(AudioClipTest, CreateReadAndWrite) {
    LogCapture log;
    EXPECT_EQ(AudioClip::Create("bad", -1, 1, kRate), nullptr);
    EXPECT_EQ(AudioClip::Create("bad", 10, 0, kRate), nullptr);
    EXPECT_EQ(AudioClip::Create("bad", 10, 1, 0), nullptr);

    AudioClipPtr clip = AudioClip::Create("c", 4, 2, 48000);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->samples(), 4);
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->frequency(), 48000);
    EXPECT_FLOAT_EQ(clip->length(), 4.0f / 48000);

    const std::vector<float> frames{1, 2, 3, 4};
    // Offsets count frames, not values: in this stereo clip frame 1 begins at index 2. Frames
    // never written read as 0.
    EXPECT_TRUE(clip->SetData(frames, 1));  // frames 1 and 2
    std::vector<float> all(8, -1.0f);
    EXPECT_TRUE(clip->GetData(all, 0));
    EXPECT_EQ(all, (std::vector<float>{0, 0, 1, 2, 3, 4, 0, 0}));

    std::vector<float> tail(6, -1.0f);  // reads past the end come back silent
    EXPECT_TRUE(clip->GetData(tail, 2));
    EXPECT_EQ(tail, (std::vector<float>{3, 4, 0, 0, 0, 0}));

    // Only frame 3 fits. The write still succeeds, and the rest is dropped with a log line.
    EXPECT_TRUE(clip->SetData(std::vector<float>{9, 9, 9, 9}, 3));  // half dropped
    EXPECT_TRUE(log.Contains("dropped"));
    EXPECT_TRUE(clip->GetData(all, 0));
    EXPECT_EQ(all, (std::vector<float>{0, 0, 1, 2, 3, 4, 9, 9}));

    EXPECT_FALSE(clip->GetData(all, -1));
    // An offset beyond the clip's 4 frames is refused outright.
    EXPECT_FALSE(clip->SetData(frames, 5));
}

TEST(AudioClipTest, FromPcmTakesTheSamplesOverWithoutACopy) {
    std::vector<float> pcm{1, 2, 3, 4, 5, 6, 7};  // three stereo frames and a stray value
    // Taken before the move, since moving a vector hands over its buffer; the same address
    // afterwards shows that nothing was copied. The seventh value fills no stereo frame and is
    // left out of the size.
    const float* storage = pcm.data();
    AudioClipPtr clip = AudioClip::FromPcm("decoded", std::move(pcm), 2, 44100);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->RawData(), storage);
    EXPECT_EQ(clip->samples(), 3);
    EXPECT_EQ(clip->RawSize(), 6u);
    std::vector<float> all(6);
    EXPECT_TRUE(clip->GetData(all, 0));
    EXPECT_EQ(all, (std::vector<float>{1, 2, 3, 4, 5, 6}));

    LogCapture log;
    EXPECT_EQ(AudioClip::FromPcm("bad", std::vector<float>{1, 2}, 0, 44100), nullptr);
}

}  // namespace
}  // namespace engine
