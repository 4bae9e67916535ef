// How far the reported playback position is from what the output really plays.
//
// Plays a tone on the desktop host's sound device (SDL's dummy driver unless
// SDL_AUDIODRIVER names another) to its end and, once per 60 Hz frame, reads
// the playing source's position. The truth comes from the device itself: every callback is
// timestamped as it happens, and the output is taken to play each block evenly
// between its callback and the next (that is how the dummy driver consumes
// audio: one block per sleep). Knowing the next callback is what the game can
// never know at the time, so the truth is only computed after the run.
//
// Prints the median, 99th percentile and maximum error in milliseconds for our
// interpolated position and for the raw callback counter, side by side.
//
//   bench_audio_position [--seconds N]     (default 60)

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_voice.h"
#include "platform/sdl/sdl_audio_device.h"

namespace {

struct CallbackRecord {
    std::int64_t timeNs;
    std::int64_t mixedBefore;
    int frames;
};

struct Sample {
    std::int64_t timeNs;
    double ours;  // clip frames
    double raw;   // clip frames
};

struct Figures {
    double median = 0.0, p99 = 0.0, max = 0.0;
};

Figures Summarise(std::vector<double> errorsMs) {
    Figures f;
    if (errorsMs.empty()) {
        return f;
    }
    std::sort(errorsMs.begin(), errorsMs.end());
    f.median = errorsMs[errorsMs.size() / 2];
    f.p99 = errorsMs[std::min(errorsMs.size() - 1, errorsMs.size() * 99 / 100)];
    f.max = errorsMs.back();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60.0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--seconds N]\n", argv[0]);
            return 2;
        }
    }
    if (!(seconds > 0.5)) {
        std::fprintf(stderr, "bench_audio_position: --seconds must be above 0.5\n");
        return 2;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    // Room for every callback of the run (blocks of >= 64 frames) without the
    // audio thread ever allocating.
    const std::size_t capacity = static_cast<std::size_t>(seconds * 192000 / 64) + 1024;
    std::vector<CallbackRecord> callbacks(capacity);
    std::atomic<std::size_t> callbackCount{0};

    engine::SdlAudioDevice device;
    device.SetCallbackObserver([&](std::int64_t now, std::int64_t mixed, int frames) {
        const std::size_t i = callbackCount.load(std::memory_order_relaxed);
        if (i < callbacks.size()) {
            callbacks[i] = {now, mixed, frames};
            callbackCount.store(i + 1, std::memory_order_release);
        }
    });
    engine::SdlAudioDevice::Options options;
    if (!device.Open(options)) {
        std::fprintf(stderr, "bench_audio_position: no audio device\n");
        return 1;
    }
    const int rate = device.SampleRate();
    const int clipFrames = static_cast<int>(seconds * rate);
    engine::AudioClipPtr clip = engine::AudioClip::Create("tone", clipFrames, 1, rate);
    {
        std::vector<float> tone(static_cast<std::size_t>(clipFrames));
        for (int i = 0; i < clipFrames; ++i) {
            tone[i] =
                0.25f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * i / rate));
        }
        clip->SetData(tone, 0);
    }
    engine::AudioMixer& mixer = engine::AudioMixer::Instance();
    engine::AudioVoice voice;
    voice.SetClip(clip);

    // The voice starts on the next frame mixed after Play(); retry until no
    // callback came in between, so that the start frame is known exactly.
    std::int64_t startFrame = 0;
    for (;;) {
        const std::int64_t before = mixer.MixedFrames();
        voice.Play();
        if (mixer.MixedFrames() == before) {
            startFrame = before;
            break;
        }
        voice.Stop();
    }

    std::printf(
        "audio position: %s driver, %d Hz, %d-frame blocks, %.0f s tone, sampled at 60 Hz\n",
        device.DriverName().c_str(), rate, device.BufferFrames(), seconds);
    std::fflush(stdout);

    std::vector<Sample> samples;
    samples.reserve(static_cast<std::size_t>(seconds * 60) + 16);
    const auto frame = std::chrono::nanoseconds(16'666'667);
    auto next = std::chrono::steady_clock::now() + frame;
    // Until the tone has played out (the dummy driver plays a few percent fast,
    // so that is a little under `seconds` of wall time); a stall stops it at
    // twice that.
    const std::int64_t giveUpNs =
        engine::SdlAudioDevice::NowNs() + static_cast<std::int64_t>(2 * seconds * 1e9);
    while (voice.IsPlaying() && engine::SdlAudioDevice::NowNs() < giveUpNs) {
        std::this_thread::sleep_until(next);
        next += frame;
        const std::int64_t t0 = engine::SdlAudioDevice::NowNs();
        const double ours = voice.ExactPosition();
        const double raw = device.CallbackFrame() - static_cast<double>(startFrame);
        const std::int64_t t1 = engine::SdlAudioDevice::NowNs();
        samples.push_back({(t0 + t1) / 2, ours, std::max(0.0, raw)});
    }
    const double latency = device.LatencyFrames();
    const double measuredRate = device.MeasuredRate();
    device.Close();

    const std::size_t count = callbackCount.load(std::memory_order_acquire);
    std::vector<double> oursMs, rawMs;
    double worstMs = 0.0;
    double worstAt = 0.0;  // seconds after the first callback
    std::size_t k = 0;
    for (const Sample& s : samples) {
        while (k + 1 < count && callbacks[k + 1].timeNs <= s.timeNs) {
            ++k;
        }
        if (k + 1 >= count || callbacks[k].timeNs > s.timeNs) {
            continue;  // outside the callbacks seen: no truth to compare with
        }
        const CallbackRecord& a = callbacks[k];
        const CallbackRecord& b = callbacks[k + 1];
        const double played = static_cast<double>(a.mixedBefore) +
                              a.frames * static_cast<double>(s.timeNs - a.timeNs) /
                                  static_cast<double>(b.timeNs - a.timeNs);
        const double truth = played - latency - static_cast<double>(startFrame);
        if (truth <= 0.0 || truth >= clipFrames || !(s.ours < clipFrames)) {
            continue;  // the tone is not audible yet, or over
        }
        oursMs.push_back(std::abs(s.ours - truth) * 1000.0 / rate);
        if (oursMs.back() > worstMs) {
            worstMs = oursMs.back();
            worstAt = static_cast<double>(s.timeNs - callbacks[0].timeNs) / 1e9;
        }
        rawMs.push_back(std::abs(s.raw - truth) * 1000.0 / rate);
    }
    if (oursMs.empty()) {
        std::fprintf(stderr, "bench_audio_position: no samples could be compared\n");
        return 1;
    }
    const Figures ours = Summarise(oursMs);
    const Figures raw = Summarise(rawMs);
    double meanPeriod = 0.0;
    if (count > 1) {
        meanPeriod = (callbacks[count - 1].timeNs - callbacks[0].timeNs) / 1e6 / (count - 1);
    }
    std::printf("%zu samples, %zu callbacks (every %.3f ms; measured %.1f frames/s)\n",
                oursMs.size(), count, meanPeriod, measuredRate);
    std::printf("%-28s %10s %10s %10s\n", "error against the output", "median ms", "p99 ms",
                "max ms");
    std::printf("%-28s %10.4f %10.4f %10.4f\n", "ours (interpolated)", ours.median, ours.p99,
                ours.max);
    std::printf("%-28s %10.4f %10.4f %10.4f\n", "raw callback counter", raw.median, raw.p99,
                raw.max);
    const auto over =
        std::count_if(oursMs.begin(), oursMs.end(), [](double e) { return e >= 1.0; });
    std::printf("our largest error came %.2f s into the run; %td of %zu samples at 1 ms or more\n",
                worstAt, over, oursMs.size());
    const bool within = ours.median < 0.3 && ours.max < 1.0;
    std::printf("budget (median < 0.3 ms, max < 1 ms): %s\n", within ? "met" : "NOT MET");
    // A budget missed is a figure to read, like every other benchmark's; the
    // program fails only when it could not measure.
    return 0;
}
