// One engine frame of a game-sized scene: 1,500 objects in groups, 150 of them
// drawn, 300 with a per-frame hook, 20 looping tweens, 5 routines, one touch
// area pressed and moved over every frame. Global operator new is replaced to
// count heap allocations, so a steady frame that allocates is caught.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/sprite.h"
#include "platform/engine/touch_area.h"
#include "platform/engine/tween.h"
#include "platform/headless/headless_host.h"

namespace {
std::atomic<long long> g_allocations{0};
}

// The replacements go through malloc and free; the compiler cannot see that
// every operator delete here pairs with an operator new here, so it is told.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
__attribute__((noinline)) void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

struct Spinner : engine::Component {
    float speed = 30.0f;
    void Update() override {
        Owner()->SetLocalRotationZ(Owner()->LocalRotationZ() + speed * (1.0f / 60.0f));
    }
};

struct Pulse : engine::Component {
    int ticks = 0;
    engine::Routine EveryFrame() {
        for (;;) {
            co_await engine::NextFrame();
            ++ticks;
        }
    }
    engine::Routine EveryTenth() {
        for (;;) {
            co_await engine::WaitSeconds(0.1);
            ++ticks;
        }
    }
    void Start() override {
        StartRoutine(EveryFrame());
        StartRoutine(EveryTenth());
    }
};

struct Fixture {
    engine::HeadlessHost host;
    long long pointerFrame = 0;

    static engine::HeadlessHost::Options Options() {
        engine::HeadlessHost::Options o;
        o.audio = false;
        o.http = false;
        return o;
    }

    Fixture() : host(Options()) {
        int made = 1;  // the camera
        int drawn = 0;
        int tweens = 0;
        for (int g = 0; made < 1500; ++g) {
            engine::Object* group = engine::Object::Create("Group" + std::to_string(g));
            ++made;
            for (int i = 0; i < 99 && made < 1500; ++i, ++made) {
                engine::Object* o = engine::Object::Create("Item", group);
                o->SetLocalPosition({(i % 10) * 0.5f - 2.5f, (i / 10) * 0.5f - 2.5f, 0.0f});
                if (made % 10 == 0 && drawn < 150) {
                    auto* sprite = o->AddComponent<engine::Sprite>();
                    sprite->image.texture = "art/step";
                    sprite->order = made % 7;
                    ++drawn;
                    if (tweens < 20) {
                        engine::Tween::MoveLocalTo(o, {0, 1, 0}, 0.5 + 0.05 * tweens)
                            .Loop(engine::LoopType::PingPong, -1)
                            .Ease(engine::EaseType::InOutQuad);
                        ++tweens;
                    }
                }
                if (made % 5 == 0) {
                    o->AddComponent<Spinner>();
                }
            }
        }
        engine::Object* pulses = engine::Object::Create("Pulses");
        pulses->AddComponent<Pulse>();  // 2 routines
        engine::Object* more = engine::Object::Create("MorePulses");
        more->AddComponent<Pulse>();  // 2 more
        struct One : engine::Component {
            engine::Routine Run() {
                for (;;) {
                    co_await engine::EndOfFrame();
                }
            }
            void Start() override { StartRoutine(Run()); }
        };
        more->AddComponent<One>();  // the fifth
        engine::Object* button = engine::Object::Create("Button");
        button->AddComponent<engine::BoxArea>()->size = {2, 1};
        // Warm up: first frames fill the pools and reserve the lists.
        host.PressAtWorld({0, 0});
        host.Step(120);
    }

    void Frame() {
        ++pointerFrame;
        host.MoveToWorld({(pointerFrame % 2) ? 0.5f : 3.0f, 0.0f});
        host.Step();
    }
};

Fixture* g_fixture = nullptr;

void BM_EngineFrame(benchmark::State& state) {
    Fixture& f = *g_fixture;
    long long allocations = 0;
    long long frames = 0;
    for (auto _ : state) {
        const long long before = g_allocations.load(std::memory_order_relaxed);
        f.Frame();
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(frames));
    state.counters["objects"] = 1500;
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Fixture fixture;
    g_fixture = &fixture;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A separate, exact count over a fixed run, for the pass/fail verdict.
    const long long before = g_allocations.load();
    constexpr int kFrames = 600;
    for (int i = 0; i < kFrames; ++i) {
        fixture.Frame();
    }
    const long long allocations = g_allocations.load() - before;
    std::printf("steady frames: %d, heap allocations: %lld (%.3f per frame)\n", kFrames,
                allocations, static_cast<double>(allocations) / kFrames);
    g_fixture = nullptr;
    return allocations == 0 ? 0 : 1;
}
