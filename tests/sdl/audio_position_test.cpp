#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_voice.h"
#include "platform/sdl/audio_position_estimator.h"
#include "platform/sdl/sdl_audio_device.h"

namespace engine {
namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512;

// Drives the estimator like a device that consumes `kBlock` frames in
// periodNs[k] nanoseconds for block k, and samples it `samplesPerBlock` times
// within each block; returns the largest error against that truth, in frames.
struct DriveResult {
    double maxError = 0.0;
    bool monotonic = true;
    bool withinMixed = true;
};

DriveResult Drive(const std::vector<double>& periodNs, double latency, int samplesPerBlock) {
    AudioPositionEstimator estimator;
    estimator.Reset(kRate, latency);
    DriveResult run;
    double t = 1e9;
    std::int64_t mixed = 0;
    double last = 0.0;
    for (std::size_t k = 0; k < periodNs.size(); ++k) {
        estimator.OnCallback(static_cast<std::int64_t>(t), mixed, kBlock);
        mixed += kBlock;
        for (int s = 0; s < samplesPerBlock; ++s) {
            const double at = t + periodNs[k] * s / samplesPerBlock;
            const double heard = estimator.HeardFrame(static_cast<std::int64_t>(at));
            const double truth =
                static_cast<double>(mixed - kBlock) + kBlock * (at - t) / periodNs[k] - latency;
            if (k >= 40) {  // once the rate has been measured
                run.maxError = std::max(run.maxError, std::abs(heard - std::max(0.0, truth)));
            }
            run.monotonic = run.monotonic && heard >= last;
            run.withinMixed = run.withinMixed && heard <= static_cast<double>(mixed);
            last = heard;
        }
        t += periodNs[k];
    }
    return run;
}

TEST(AudioPositionEstimator, FollowsTheDeviceBetweenCallbacks) {
    const double nominal = 1e9 * kBlock / kRate;
    struct Case {
        const char* name;
        double periodScale;  // the device's real speed against its nominal rate
        double jitterNs;     // alternating early and late callbacks
        double latency;
        double maxErrorFrames;
    };
    const Case cases[] = {
        {"exact", 1.0, 0.0, 0.0, 0.5},
        // SDL's dummy driver sleeps whole milliseconds and runs about 5% fast.
        {"fast clock", 10.08e6 / nominal, 0.0, 0.0, 0.5},
        {"slow clock", 1.03, 0.0, 512.0, 0.5},
        // 50 us of scheduling jitter: the error stays within what one callback
        // moved (2.4 frames), instead of the whole block the raw counter shows.
        {"jitter", 1.0, 50e3, 0.0, 6.0},
    };
    for (const Case& c : cases) {
        std::vector<double> periods(400);
        for (std::size_t k = 0; k < periods.size(); ++k) {
            periods[k] = nominal * c.periodScale + ((k % 2) != 0u ? c.jitterNs : -c.jitterNs);
        }
        const DriveResult run = Drive(periods, c.latency, 7);
        EXPECT_LT(run.maxError, c.maxErrorFrames) << c.name;
        EXPECT_TRUE(run.monotonic) << c.name;
        EXPECT_TRUE(run.withinMixed) << c.name;
    }
}

TEST(AudioPositionEstimator, StallHoldsAtTheDeliveredBlockAndNeverGoesBack) {
    AudioPositionEstimator estimator;
    estimator.Reset(kRate, 0.0);
    const std::int64_t period = 1'000'000'000LL * kBlock / kRate;
    std::int64_t t = 5'000'000'000LL;
    std::int64_t mixed = 0;
    for (int k = 0; k < 50; ++k, t += period, mixed += kBlock) {
        estimator.OnCallback(t, mixed, kBlock);
    }
    // No callback for 200 ms: the position may not run past what was handed over.
    const double stalled = estimator.HeardFrame(t + 200'000'000LL);
    EXPECT_DOUBLE_EQ(stalled, static_cast<double>(mixed));
    // A burst of late callbacks: each re-anchors at or above the last position.
    double last = stalled;
    for (int k = 0; k < 5; ++k) {
        estimator.OnCallback(t + 200'000'000LL + k * 1000, mixed, kBlock);
        mixed += kBlock;
        const double heard = estimator.HeardFrame(t + 200'000'000LL + k * 1000 + 500);
        EXPECT_GE(heard, last);
        last = heard;
    }
    // Reading with a clock value older than the anchor never moves it back.
    EXPECT_GE(estimator.HeardFrame(t), last);
}

TEST(AudioPositionEstimator, LatencyAndRawCounter) {
    AudioPositionEstimator estimator;
    estimator.Reset(kRate, 1000.0);
    EXPECT_EQ(estimator.HeardFrame(123), 0.0);  // nothing heard before the first block
    estimator.OnCallback(1'000'000, 0, kBlock);
    EXPECT_EQ(estimator.HeardFrame(1'000'000 + 5'000'000), 0.0);  // still in the latency
    estimator.OnCallback(2'000'000, 4096, kBlock);
    EXPECT_DOUBLE_EQ(estimator.CallbackFrame(), 4096.0 - 1000.0);
    EXPECT_NEAR(estimator.HeardFrame(2'000'000 + 1'000'000), 3096.0 + 48.0, 1.0);
}

// The real device on SDL's dummy driver: positions follow the wall clock and
// the mixer really receives callbacks.
TEST(SdlAudioDevice, DummyDriverPlaysAndReportsHeardPosition) {
    SdlAudioDevice device;
    SdlAudioDevice::Options options;
    options.driver = "dummy";
    options.bufferFrames = kBlock;
    ASSERT_TRUE(device.Open(options));
    EXPECT_EQ(device.DriverName(), "dummy");
    EXPECT_LE(device.BufferFrames(), 512);
    EXPECT_EQ(AudioMixer::Instance().Output(), &device);

    AudioClipPtr clip = AudioClip::Create("tone", device.SampleRate() * 2, 1, device.SampleRate());
    ASSERT_TRUE(clip);
    AudioVoice voice;
    voice.SetClip(clip);
    voice.SetLoop(true);
    voice.Play();

    const auto start = std::chrono::steady_clock::now();
    double last = voice.ExactPosition();
    double firstMoving = -1.0;
    std::chrono::steady_clock::time_point firstMovingAt;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(400)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        const double pos = voice.ExactPosition();
        EXPECT_GE(pos, last);
        last = pos;
        if (firstMoving < 0.0 && pos > 0.0) {
            firstMoving = pos;
            firstMovingAt = std::chrono::steady_clock::now();
        }
    }
    ASSERT_GT(firstMoving, 0.0) << "the position never moved";
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - firstMovingAt).count();
    const double moved = (last - firstMoving) / device.SampleRate();
    // The dummy driver runs a few percent fast; within 20% of the wall clock.
    EXPECT_NEAR(moved, wall, 0.2 * wall);
    EXPECT_GT(device.MeasuredRate(), 0.8 * device.SampleRate());

    device.Close();
    EXPECT_EQ(AudioMixer::Instance().Output(), nullptr);
    device.Close();  // twice is harmless
}

TEST(SdlAudioDevice, UnknownDriverFallsBackToSilence) {
    SdlAudioDevice device;
    SdlAudioDevice::Options options;
    options.driver = "no-such-driver";
    ASSERT_TRUE(device.Open(options));
    EXPECT_EQ(device.DriverName(), "dummy");
}

}  // namespace
}  // namespace engine
