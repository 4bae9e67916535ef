#include "play/autopilot.h"

#include <cstdlib>

#include "platform/engine/object.h"
#include "platform/engine/touch_area.h"
#include "play/GmMng.h"
#include "play/GmStageData.h"

namespace {

// good[i]: from row i the lane goes on, one column to a side per beat, to its
// last time.
std::vector<bool> LeadsToEnd(const ChartLaneRows& rows) {
    std::vector<bool> good(rows.size(), false);
    if (rows.empty()) {
        return good;
    }
    const int32_t last = rows.back().time;
    for (std::size_t i = rows.size(); i-- > 0;) {
        if (rows[i].time == last) {
            good[i] = true;
            continue;
        }
        for (std::size_t j = i + 1; j < rows.size() && rows[j].time <= rows[i].time + 2; ++j) {
            if (rows[j].time == rows[i].time + 2 &&
                std::abs(rows[j].column - rows[i].column) == 1 && good[j]) {
                good[i] = true;
                break;
            }
        }
    }
    return good;
}

// Walks `rows` from row `from`, appending a column per beat, until the lane
// ends or the next time would be `stopTime`. Returns the index of the last
// row walked, or -1 when the walk ran into a dead end.
long Walk(const ChartLaneRows& rows, std::size_t from, int32_t stopTime,
          std::vector<int32_t>& path) {
    const std::vector<bool> good = LeadsToEnd(rows);
    std::size_t cur = from;
    path.push_back(rows[cur].column);
    for (;;) {
        const int32_t next = rows[cur].time + 2;
        if (next == stopTime || rows[cur].time == rows.back().time) {
            return static_cast<long>(cur);
        }
        // The first listed branch that goes on to the lane's end.
        std::size_t chosen = rows.size();
        for (std::size_t j = cur + 1; j < rows.size() && rows[j].time <= next; ++j) {
            if (rows[j].time == next && std::abs(rows[j].column - rows[cur].column) == 1 &&
                good[j]) {
                chosen = j;
                break;
            }
        }
        if (chosen == rows.size()) {
            return -1;
        }
        cur = chosen;
        path.push_back(rows[cur].column);
    }
}

}  // namespace

std::vector<int32_t> PlayAutopilot::PlanPath(const ChartLaneRows& easy, const ChartLaneRows& normal,
                                             const ChartLaneRows& hard, int lane) {
    std::vector<int32_t> path;
    if (easy.empty()) {
        return path;
    }
    if (lane <= 0 || normal.empty()) {
        for (const ChartRow& row : easy) {
            path.push_back(row.column);
        }
        return path;
    }
    const int32_t normalStart = normal.front().time;
    for (const ChartRow& row : easy) {
        if (row.time >= normalStart) {
            break;
        }
        path.push_back(row.column);
    }
    const int32_t hardStart = lane >= 2 && !hard.empty() ? hard.front().time : -1;
    const long last = Walk(normal, 0, hardStart, path);
    if (last < 0) {
        return {};
    }
    if (hardStart >= 0) {
        if (std::abs(hard.front().column - normal[static_cast<std::size_t>(last)].column) != 1) {
            return {};
        }
        if (Walk(hard, 0, -1, path) < 0) {
            return {};
        }
    }
    return path;
}

void PlayAutopilot::Press() {
    engine::Vec2 at{0.0f, 0.0f};
    if (GmMng* mng = gm.Get()) {
        if (engine::TouchArea* area = mng->TapPoint.Get()) {
            const engine::Vec3 p = area->Owner()->Position();
            at = {p.x, p.y};
        }
    }
    if (inject) {
        inject(true, at);
        pressed_ = true;
        ++taps_;
    }
}

void PlayAutopilot::Update() {
    GmMng* mng = gm.Get();
    if (mng == nullptr || !inject) {
        return;
    }
    if (pressed_) {
        engine::Vec2 at{0.0f, 0.0f};
        if (engine::TouchArea* area = mng->TapPoint.Get()) {
            const engine::Vec3 p = area->Owner()->Position();
            at = {p.x, p.y};
        }
        inject(false, at);
        pressed_ = false;
        return;
    }
    if (plannedStage_ != GmMng::stgNo || plannedBar_ != GmStageData::Bar) {
        plannedStage_ = GmMng::stgNo;
        plannedBar_ = GmStageData::Bar;
        path_ = PlanPath(GmStageData::Easy, GmStageData::Normal, GmStageData::Hard,
                         lane == kNoLane ? 0 : lane);
        started_ = false;
        tappedBeat_ = -1;
    }
    engine::TouchArea* area = mng->TapPoint.Get();
    if (!GmMng::isPlaying) {
        // A new staircase waits for its first tap once the tap area is on.
        if (!started_ && !GmMng::cleared && !mng->resultFlag && area != nullptr &&
            area->IsActiveAndEnabled()) {
            started_ = true;
            tappedBeat_ = -1;
            Press();
        }
        if (mng->resultFlag) {
            started_ = false;
            plannedStage_ = -1;  // plan again for the next set-up
        }
        return;
    }
    if (lane == kNoLane || GmMng::stepCnt <= 0) {
        return;
    }
    // In beat k (stepCnt 2k+1 and 2k+2) the climber slides onto path[k+1];
    // the direction of beat k+1 must then be path[k+2] - path[k+1].
    const int32_t k = (GmMng::stepCnt - 1) / 2;
    const std::size_t next = static_cast<std::size_t>(k) + 2;
    if (next >= path_.size() || tappedBeat_ == k) {
        return;
    }
    const float wanted = static_cast<float>(path_[next] - path_[next - 1]);
    if (wanted != mng->moveCol && mng->touchFlag && !mng->procsFlag) {
        tappedBeat_ = k;
        Press();
    }
}
