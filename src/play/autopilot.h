// A perfect player for tests, benchmarks and demonstrations: it reads the
// staircase from the chart and taps the full-screen tap area through the
// host's pointer, exactly as a player's finger would. It starts the run, taps
// once within the beat before every turn, takes the branch that goes on at
// forks and enters its chosen lane at the change points. With no lane it
// starts the run and never turns.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"
#include "platform/system/math.h"
#include "play/ChartFile.h"

class GmMng;

class PlayAutopilot : public engine::Component {
  public:
    static constexpr int kNoLane = -1;

    // The lane to climb to: 0 Easy, 1 Normal, 2 Hard, or kNoLane.
    int lane = 0;
    engine::Handle<GmMng> gm;
    // Presses (true) or releases (false) the pointer at a world point; the
    // host's own input injection.
    std::function<void(bool press, engine::Vec2 world)> inject;

    // The column the climber should stand on at every beat (index = time / 2)
    // when climbing to `lane`, taking at every fork the branch that leads to
    // the lane's last step. Empty when the chart has no such path.
    static std::vector<int32_t> PlanPath(const ChartLaneRows& easy, const ChartLaneRows& normal,
                                         const ChartLaneRows& hard, int lane);

    PlayAutopilot() = default;
    PlayAutopilot(const PlayAutopilot&) = delete;

    void Update() override;

    int Taps() const { return taps_; }
    const std::vector<int32_t>& Path() const { return path_; }

  private:
    void Press();

    std::vector<int32_t> path_;
    int32_t plannedStage_ = -1;
    int32_t plannedBar_ = -1;
    int32_t tappedBeat_ = -1;
    bool started_ = false;
    bool pressed_ = false;
    int taps_ = 0;
};
