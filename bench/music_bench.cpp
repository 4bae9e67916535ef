// The music clock's update, once per frame, as the play scene runs it: a 120 BPM track
// on the headless output advancing exactly 735 samples a frame, no read-out label.
//
// Every global allocation is counted so that a steady frame can be shown to allocate
// nothing; the figure is printed with the timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "music/music.h"
#include "platform/audio/audio_clip.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/headless/headless_audio.h"

namespace {

long long g_allocations = 0;

}  // namespace

// The replacements go through malloc and free; the compiler cannot see that every
// operator delete here pairs with an operator new here, so it is told.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
__attribute__((noinline)) void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](std::size_t size) {
    return operator new(size);
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

constexpr int kRate = 44100;
constexpr int kTrackSeconds = 140;

// A scene with one playing music object, like the play scene's "MusicMng".
struct ClockRig {
    engine::HeadlessAudio audio{kRate, false};
    engine::Scene scene;
    Music* music = nullptr;

    ClockRig() {
        engine::Object* object = engine::Object::Create("MusicMng");
        object->SetActive(false);
        engine::AudioSource* source = object->AddComponent<engine::AudioSource>();
        source->SetClip(engine::AudioClip::Create("track", kTrackSeconds * kRate, 2, kRate));
        music = object->AddComponent<Music>();
        Music::Section section(0, 4, 16, 120.0);
        section.Name = "Main";
        music->SetSections({section});
        object->SetActive(true);
        Music::Play("MusicMng", "Main");
    }
};

// The timed work is the clock update alone; the output's mixing of the frame happens
// between the timed spans, as it does in a real frame before the hooks run.
void BM_ClockUpdatePerFrame(benchmark::State& state) {
    ClockRig rig;
    using Clock = std::chrono::steady_clock;
    // The two clock reads around each update cost about as much as a fifth of the
    // update; their mean is measured first and taken off every span.
    constexpr int kCalibration = 200000;
    const auto calibrationStart = Clock::now();
    for (int i = 0; i < kCalibration; ++i) {
        benchmark::DoNotOptimize(Clock::now());
    }
    const double timerOverhead =
        std::chrono::duration<double>(Clock::now() - calibrationStart).count() / kCalibration;
    int frames = 0;
    long long allocations = 0;
    for (auto _ : state) {
        rig.audio.MixFrame();
        if (++frames == 60 * kTrackSeconds - 60) {
            Music::Play("MusicMng", "Main");  // start over before the track ends
            frames = 0;
        }
        const long long before = g_allocations;
        const auto start = Clock::now();
        rig.music->Update();
        const auto end = Clock::now();
        allocations += g_allocations - before;
        const double span = std::chrono::duration<double>(end - start).count() - timerOverhead;
        state.SetIterationTime(span > 0.0 ? span : 0.0);
    }
    benchmark::DoNotOptimize(Music::Just());
    state.counters["timer_overhead_ns"] = benchmark::Counter(timerOverhead * 1e9);
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations) / state.iterations());
    if (allocations != 0) {
        state.SkipWithError("the clock update allocated");
    }
}
BENCHMARK(BM_ClockUpdatePerFrame)->UseManualTime()->Iterations(200000);

// The update with the source standing still: the arithmetic and the source read with no
// change to report, many times over (automatic timing, no timer reads inside).
void BM_ClockUpdateSteady(benchmark::State& state) {
    ClockRig rig;
    rig.audio.MixSamples(93000);
    const long long before = g_allocations;
    for (auto _ : state) {
        rig.music->Update();
    }
    benchmark::DoNotOptimize(Music::Near());
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(g_allocations - before) / state.iterations());
}
BENCHMARK(BM_ClockUpdateSteady);

// The two reads of the sound source that every update makes (is it playing, where is
// it), for telling the clock's own arithmetic apart from the platform's cost.
void BM_SourceReads(benchmark::State& state) {
    ClockRig rig;
    rig.audio.MixSamples(93000);
    engine::AudioSource* source = Music::CurrentSource();
    for (auto _ : state) {
        benchmark::DoNotOptimize(source->IsPlaying());
        benchmark::DoNotOptimize(source->TimeSamples());
    }
}
BENCHMARK(BM_SourceReads);

}  // namespace

BENCHMARK_MAIN();
