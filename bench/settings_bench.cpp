// Settings store costs. Each write is a committed SQLite transaction (WAL), so
// this is what the game pays for every SetInt / SetString during play.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/system/settings.h"

namespace {

namespace fs = std::filesystem;

// A store with the game's typical few dozen keys, in a scratch folder.
class Store {
  public:
    Store() {
        dir_ = fs::temp_directory_path() / ("tarnhill-bench-settings-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        engine::Settings::Open(dir_ / "settings.db");
        for (int i = 0; i < 60; ++i) {
            engine::Settings::SetString("setKey" + std::to_string(i), "value" + std::to_string(i));
        }
    }
    ~Store() {
        engine::Settings::Close();
        fs::remove_all(dir_);
    }

  private:
    fs::path dir_;
};

void BM_SetInt(benchmark::State& state) {
    Store store;
    int value = 0;
    for (auto _ : state) {
        engine::Settings::SetInt("recStoneCnt", ++value);
    }
}
BENCHMARK(BM_SetInt)->Unit(benchmark::kMicrosecond);

void BM_SetString(benchmark::State& state) {
    Store store;
    int value = 0;
    for (auto _ : state) {
        engine::Settings::SetString("setStageOpen", "1,2,3,4,5," + std::to_string(++value));
    }
}
BENCHMARK(BM_SetString)->Unit(benchmark::kMicrosecond);

void BM_SetFloat(benchmark::State& state) {
    Store store;
    float value = 0.0f;
    for (auto _ : state) {
        engine::Settings::SetFloat("volume", value += 0.001f);
    }
}
BENCHMARK(BM_SetFloat)->Unit(benchmark::kMicrosecond);

void BM_GetInt(benchmark::State& state) {
    Store store;
    engine::Settings::SetInt("recStoneCnt", 5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine::Settings::GetInt("recStoneCnt"));
    }
}
BENCHMARK(BM_GetInt);

void BM_WriteThenSave(benchmark::State& state) {
    Store store;
    int value = 0;
    for (auto _ : state) {
        engine::Settings::SetInt("recStoneCnt", ++value);
        engine::Settings::Save();
    }
}
BENCHMARK(BM_WriteThenSave)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
