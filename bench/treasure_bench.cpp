// Frames with the treasure panel open (see bench/treasure.cmake), on the
// headless host: the common objects (managers, layout, sounds, stone counter),
// a panel frame with the dressing panel's manager, and a treasure panel cloned
// from its template and opened the way the dressing panel opens it. The title
// scene itself is not built here.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "data/DataMng.h"
#include "data/stored_keys.h"
#include "data/unlock_list.h"
#include "frontend/CommonObjects.h"
#include "frontend/ModalMng.h"
#include "frontend/TitleScreen.h"
#include "frontend/TreasureMng.h"
#include "frontend/UiMng.h"
#include "frontend/title_panels.h"
#include "platform/engine/object.h"
#include "platform/headless/headless_host.h"
#include "platform/system/random.h"
#include "platform/system/settings.h"
#include "services/CmnMng.h"

namespace {

using engine::Object;

double g_slowestRevealUs = 0.0;

// The seed makes every run's lottery the same.
void Prepare() {
    if (bench_support::PrepareOnce("treasure", TARNHILL_BENCH_ASSETS)) {
        engine::Random::Seed(3);
    }
}

// A new game with plenty of stones.
void ResetProgress() {
    engine::Settings::SetInt(std::string(Key::recStoneCnt), 99999);
    auto first = [](int count) { return UnlockList::FirstValue(count, 1); };
    engine::Settings::SetString(std::string(Key::setCharaBodyOpen), first(DataMng::BodyCnt));
    engine::Settings::SetString(std::string(Key::setCharaEyeOpen), first(DataMng::EyeCnt));
    engine::Settings::SetString(std::string(Key::setCharaPartsOpen), first(DataMng::PartsCnt));
    if (DataMng::mng) {
        DataMng::mng->DataLoad();
    }
}

class PanelScene {
  public:
    PanelScene() {
        engine::HeadlessHost::Options options;
        options.audio = false;
        options.http = false;
        host_ = std::make_unique<engine::HeadlessHost>(options);
        ResetProgress();
        UiMng::startLauncher.Clear();
        common_ = frontend::BuildCommonObjects();
        Object* title = Object::Create("StartScene");
        frame_ = Object::Create("ModalObj", title);
        frame_->SetLocalPosition({0.0f, -0.3f, 0.0f});
        frame_->SetActive(false);
        modal_ = frame_->AddComponent<ModalMng>();
        button_ = Object::Create("TreasureBtn", frame_);
        button_->SetLocalPosition({2.0f, -3.0f, 0.0f});
        frame_->SetActive(true);
        template_ = frontend::BuildTreasureTemplate(frame_);
        host_->Step();
    }

    // Opens a panel as the dressing panel's treasure button does and waits
    // until it turns.
    TreasureMng* Open() {
        CmnMng::processFlag = true;
        Object* panel = engine::Instantiate(*template_, frame_);
        auto* mng = panel->GetComponent<TreasureMng>();
        mng->modalMng = modal_;
        mng->dataMng = common_.data;
        mng->uiMng = common_.ui;
        TreasureMng::OriginBtn = button_;
        button_->SetActive(false);
        panel->SetActive(true);
        for (int i = 0; i < 120 && mng->State() != TreasureMng::Phase::Turning; ++i) {
            host_->Step();
        }
        return mng;
    }

    void Close(TreasureMng* mng) {
        engine::Handle<Object> panel(mng->Owner());
        mng->CloseCtr();
        for (int i = 0; i < 120 && panel; ++i) {
            host_->Step();
        }
    }

    // Closes `mng`'s panel, when there is one, and opens a new one; the
    // progress starts over first when fewer than eight items are left to win.
    TreasureMng* Reopen(TreasureMng* mng) {
        if (mng != nullptr) {
            Close(mng);
        }
        if (TreasureMng::LockedCount() < 8) {
            ResetProgress();
        }
        return Open();
    }

    engine::HeadlessHost& Host() { return *host_; }

  private:
    std::unique_ptr<engine::HeadlessHost> host_;
    frontend::CommonObjects common_;
    Object* frame_ = nullptr;
    ModalMng* modal_ = nullptr;
    Object* button_ = nullptr;
    Object* template_ = nullptr;
};

void BM_TreasureTurningFrame(benchmark::State& state) {
    Prepare();
    PanelScene scene;
    TreasureMng* mng = scene.Open();
    for (std::size_t i : {0u, 3u, 5u}) {
        mng->OpenCtr(mng->Btns[i].Get());
    }
    scene.Host().Step(60);
    for (auto _ : state) {
        scene.Host().Step();
    }
    if (mng->State() != TreasureMng::Phase::Turning) {
        state.SkipWithError("the panel stopped turning");
    }
}
BENCHMARK(BM_TreasureTurningFrame)->Iterations(3000)->Unit(benchmark::kMicrosecond);

// Every frame of open-all runs: eight reveals 0.8 s apart, each frame timed.
// Between runs (untimed) the panel is closed and a new one opened; the
// progress starts over when fewer than eight items are left.
void BM_TreasureOpenAllFrame(benchmark::State& state) {
    Prepare();
    PanelScene scene;
    TreasureMng* mng = nullptr;
    double slowest = 0.0;
    for (auto _ : state) {
        if (mng == nullptr || mng->State() != TreasureMng::Phase::OpeningAll) {
            state.PauseTiming();
            mng = scene.Reopen(mng);
            mng->OpenCtr(mng->AllBtn.Get());
            state.ResumeTiming();
        }
        const auto t0 = std::chrono::steady_clock::now();
        scene.Host().Step();
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                .count();
        slowest = std::max(slowest, us);
    }
    state.counters["slowest_us"] = slowest;
    g_slowestRevealUs = slowest;
}
BENCHMARK(BM_TreasureOpenAllFrame)->Iterations(3000)->Unit(benchmark::kMicrosecond);

// One box bought: the lottery, the unlocks and the price written to the
// settings store (committed at once), the counter and the box shown. This is
// the work of the frame in which a box is released; the panel is replaced
// (untimed) when its boxes are used up.
void BM_TreasureBoxPurchase(benchmark::State& state) {
    Prepare();
    PanelScene scene;
    TreasureMng* mng = nullptr;
    std::size_t next = 0;
    for (auto _ : state) {
        if (mng == nullptr || next == mng->Btns.size()) {
            state.PauseTiming();
            mng = scene.Reopen(mng);
            next = 0;
            state.ResumeTiming();
        }
        mng->OpenCtr(mng->Btns[next++].Get());
    }
}
BENCHMARK(BM_TreasureBoxPurchase)->Iterations(400)->Unit(benchmark::kMicrosecond);

// The title scene with the treasure panel open, reached as the player reaches
// it: the title's character button, then the dressing panel's treasure
// button, pressed through the headless host; three boxes bought, the ring
// turning. Reports an error (and measures nothing) in a tree where the title
// or its panels are not built.
void BM_TitleTreasureFrame(benchmark::State& state) {
    Prepare();
    engine::HeadlessHost::Options options;
    options.audio = false;
    options.http = false;
    engine::HeadlessHost host(options);
    ResetProgress();
    UiMng::startLauncher.Clear();
    frontend::BuildCommonObjects();
    frontend::TitleScreen title;
    title.Build();
    host.Step();
    title.Show();
    auto tap = [&host](const char* name) {
        Object* button = Object::FindInScene(name);
        if (button == nullptr) {
            return false;
        }
        host.TapAtWorld(button->Position().XY());
        return true;
    };
    auto treasure = [] {
        Object* panel = Object::FindInScene("TreasureModal");
        return panel != nullptr ? panel->GetComponent<TreasureMng>() : nullptr;
    };
    host.Step(120);  // the title's reveal
    bool reached = tap("CharaBtn");
    host.Step(90);  // the panel frame opens
    reached = reached && tap("TreasureBtn");
    for (int i = 0;
         i < 120 && reached && !(treasure() && treasure()->State() == TreasureMng::Phase::Turning);
         ++i) {
        host.Step();
    }
    TreasureMng* mng = treasure();
    if (!reached || mng == nullptr || mng->State() != TreasureMng::Phase::Turning) {
        state.SkipWithError("the title and its panels are not built in this tree");
        for (auto _ : state) {
        }
        return;
    }
    for (std::size_t i : {0u, 3u, 5u}) {
        host.TapAtWorld(mng->Btns[i]->Position().XY());
    }
    host.Step(60);
    for (auto _ : state) {
        host.Step();
    }
}
BENCHMARK(BM_TitleTreasureFrame)->Iterations(3000)->Unit(benchmark::kMicrosecond);

// Prints the budget line for the mean frame of each case.
class BudgetReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.benchmark_name().find("Frame") == std::string::npos || run.error_occurred) {
                continue;  // not a frame: no frame budget
            }
            const double us = run.GetAdjustedRealTime();
            std::printf("%s: mean frame %.1f us, budget < 100 us: %s\n",
                        run.benchmark_name().c_str(), us, us < 100.0 ? "met" : "NOT MET");
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BudgetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_slowestRevealUs > 0.0) {
        std::printf("slowest frame of the open-all runs: %.1f us\n", g_slowestRevealUs);
    }
    benchmark::Shutdown();
    return 0;
}
