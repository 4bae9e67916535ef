#include "charts/ChartCompose.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "charts/ChartRandom.h"
#include "play/ChartCheck.h"
#include "play/ChartTable.h"

namespace {

constexpr int kMaxAttempts = 400;
constexpr int kRevealAhead = 24;  // half-beats a lane stays in view after a fork
constexpr int kHalfBeatsPerBar = 8;

// The form of each stage's piece, read from its score in bars of the stage's 4/4
// track: sections of bars, how busy the music is in each (0 calm: an introduction,
// a quiet or sparse passage, the close; 1 moving; 2 the loudest or busiest passages)
// and how many bars its phrases run (four, or five where the score's phrases are
// five bars long). The sections add up to the stage's length in bars. A phrase start
// (a section start, and every phrase length of bars after it) is where Easy always
// turns and the strongest place for a turn in the other lanes.
using Section = StageSection;

const std::vector<Section>& FormOf(int stage) {
    static const std::vector<Section> kForms[kStageCount] = {
        // Symphony No.40: first theme with its half close, the theme again with the
        // flute, the forte transition, the second theme on the violins and again on
        // the flute, the close.
        {{10, 1}, {4, 1}, {8, 2}, {4, 0}, {4, 1}, {3, 0}},
        // Pomp and Circumstance: the horns' call, the soft trio tune (its first two
        // phrases, the first again, the two closing phrases rising to mezzo-forte),
        // the call again, the grand restatement.
        {{2, 0}, {8, 0}, {4, 0}, {8, 1}, {4, 1}, {8, 2}, {8, 2}},
        // Carmen: the march with piccolo and its softer second strain, the Toreador
        // song soft then loud, the march again, its last strain and its loud close.
        {{8, 2}, {8, 1}, {8, 1}, {8, 2}, {8, 2}, {8, 2}, {2, 2}, {3, 2}},
        // Swan Lake: harp and tremolo, the oboe's theme in four phrases, the tutti's
        // four phrases, the coda.
        {{4, 0}, {8, 1}, {8, 1}, {8, 1}, {8, 1}, {8, 2}, {8, 2}, {8, 2}, {8, 2}, {4, 0}},
        // Auld Lang Syne: the guitar's lead-in, the verse on the flute, the chorus
        // with horn and glockenspiel, the chorus's close all together, the held chord.
        {{2, 0}, {16, 0}, {16, 1}, {8, 2}, {1, 0}},
        // Grandfather's Clock: the clock, the verse, the chorus with the wood blocks,
        // the verse again, the clock stopping.
        {{2, 0}, {16, 1}, {8, 2}, {16, 1}, {2, 0}},
        // Spring: the pickup, the ritornello with its echoes, the birds, the
        // ritornello's second phrase, the brooks, the phrase in B major, the storm, the
        // closing ritornello.
        {{1, 0}, {14, 1}, {16, 1}, {4, 1}, {12, 0}, {4, 1}, {12, 2}, {19, 1}},
        // William Tell: the call, the soft galop, its continuation, the woodwinds, the
        // full galop, C sharp minor, the call again, the galop fortissimo, the coda.
        {{8, 1}, {8, 1}, {8, 1}, {8, 0}, {8, 2}, {8, 1}, {4, 1}, {16, 2}, {20, 2}},
        // Moonlight Sonata: the triplets alone, the melody, its turn to E major, the
        // way back to the dominant, the melody in F sharp minor, the G sharp pedal
        // (the melody's turns over it, the arpeggios up and down, the low sighs), the
        // melody's return, the coda's last bars.
        {{4, 0}, {5, 1, 5}, {5, 1, 5}, {8, 2}, {5, 0, 5}, {4, 0}, {6, 1}, {4, 0}, {4, 1}, {2, 0}},
        // Fur Elise: the theme twice, the lighter C major episode, the theme, the
        // F major episode's song, its runs, the way back and the close.
        {{8, 1}, {8, 1}, {8, 0}, {8, 1}, {7, 1}, {4, 2}, {2, 0}},
        // Canon: the ground alone, the violins' entries, the third voice in quarters,
        // the statements over the running continuo, the settling, the last statement.
        {{4, 0}, {8, 0}, {8, 1}, {28, 2}, {8, 1}, {4, 0}},
    };
    return kForms[stage];
}

// Tempi of the stages' music; at the fastest ones Easy keeps to longer runs.
constexpr int kTempo[kStageCount] = {120, 150, 150, 170, 160, 145, 192, 150, 150, 150, 180};

// Weights of run lengths 1 to 8 beats per lane.
constexpr int64_t kRunWeights[kLaneCount][8] = {
    {0, 18, 3, 45, 1, 18, 1, 18},  // Easy: two to eight beats, mostly whole bars
    {10, 30, 18, 26, 5, 8, 0, 2},  // Normal
    {34, 32, 20, 10, 3, 2, 0, 0},  // Hard
};

// How a section's energy scales the run weights, in quarters, for runs of 1 to 8
// beats: calm music leans towards long runs, busy music towards short ones, so that
// the climb turns more often where the music is louder or denser.
constexpr int64_t kEnergyRunScale[3][8] = {
    {2, 2, 3, 4, 5, 6, 6, 6},
    {4, 4, 4, 4, 4, 4, 4, 4},
    {6, 6, 5, 4, 3, 2, 2, 2},
};

// Weights of where a turn falls: phrase start, bar line, half-bar line, weak beat.
constexpr int64_t kGridWeights[kLaneCount][4] = {
    {14, 10, 6, 1},
    {9, 8, 7, 3},
    {6, 6, 6, 6},
};

// A dead branch runs on for two to seven beats: one step is too short to read as a
// way at all, and a longer one is a second staircase rather than a trap.
constexpr int kShortestDeadBranch = 2;
constexpr int kLongestDeadBranch = 7;

// Weights of dead-branch lengths 1 to 8 beats, for sparse and for dense lanes (lengths
// outside the range above weigh nothing).
constexpr int64_t kDeadWeights[2][2][8] = {
    {{0, 4, 5, 4, 2, 1, 0, 0}, {0, 1, 3, 5, 4, 3, 2, 0}},  // Normal
    {{0, 3, 4, 4, 3, 2, 1, 0}, {0, 1, 2, 4, 5, 4, 3, 0}},  // Hard
};

using CellSet = std::set<std::pair<int, int>>;  // (time, column)

// The rows of one lane while it is being composed: the way on, one column per beat,
// and the dead-branch columns at each time in the order they were added.
struct LaneDraft {
    int first = 0;
    std::vector<int> way;
    std::vector<std::vector<int>> dead;
    struct Branch {
        int startTime;
        std::vector<int> columns;
        bool fixed = false;  // one of the stage's fixed rows: never lengthened
    };
    std::vector<Branch> branches;

    int Index(int time) const { return (time - first) / 2; }
    bool Covers(int time) const {
        return time >= first && Index(time) < static_cast<int>(way.size());
    }
    int Way(int time) const { return way[Index(time)]; }
};

struct Walk {
    int lane = 0;
    int lo = 0;
    int hi = 0;
    int last = 0;
    std::map<int, int> pins;  // time -> column the way must pass
    CellSet forbidden;        // places taken by another lane in view
};

class Composer {
  public:
    Composer(int stage, uint64_t seed, int attempt)
        : stage_(stage),
          size_(ChartSizeOf(stage)),
          last_(size_.LastTime()),
          rng_(seed ^ (0x9E3779B97F4A7C15ull * static_cast<uint64_t>(stage + 1)) ^
               (0xD1B54A32D192ED03ull * static_cast<uint64_t>(attempt + 1))) {
        int bar = 0;
        for (const Section& s : FormOf(stage)) {
            sectionStart_.push_back(bar);
            sections_.push_back(s);
            bar += s.bars;
        }
    }

    bool Run(Chart& out, std::string& why) {
        LaneDraft easy;
        LaneDraft normal;
        LaneDraft hard;
        if (!ComposeEasy(easy))
            return Fail(why, "Easy could not reach its columns");
        if (!ComposeNormal(easy, normal))
            return Fail(why, "Normal could not be laid out");
        if (!ComposeHard(normal, hard))
            return Fail(why, "Hard could not be laid out");

        CellSet normalForbidden = LaneCells(easy, size_.normalStart.time);
        for (const auto& cell : WayCells(hard, size_.hardStart.time)) normalForbidden.insert(cell);
        if (!AddPinnedDeadRows(kLaneNormal, normal))
            return Fail(why, "opening rows do not fit");
        int normalBudget =
            size_.rows[kLaneNormal] - static_cast<int>(normal.way.size()) - DeadCount(normal);
        if (!PlaceForks(kLaneNormal, normal, normalBudget, normalForbidden,
                        size_.hardStart.time - 6, size_.hardStart.time + 2, 4)) {
            return Fail(why, "Normal's forks do not fit");
        }
        const CellSet hardForbidden = LaneCells(normal, size_.hardStart.time);
        int hardBudget = size_.rows[kLaneHard] - static_cast<int>(hard.way.size());
        if (!PlaceForks(kLaneHard, hard, hardBudget, hardForbidden, -1, -1, 2)) {
            return Fail(why, "Hard's forks do not fit");
        }

        Chart chart;
        chart.Bar = size_.bar;
        chart.lanes[kLaneEasy] = Rows(easy);
        chart.lanes[kLaneNormal] = Rows(normal);
        chart.lanes[kLaneHard] = Rows(hard);
        if (!ReadsWell(chart, why))
            return false;
        const std::vector<ChartViolation> violations = CheckChart(stage_, chart);
        if (!violations.empty())
            return Fail(why, violations.front().ToString());
        out = std::move(chart);
        return true;
    }

  private:
    static bool Fail(std::string& why, const char* text) {
        why = text;
        return false;
    }
    static bool Fail(std::string& why, std::string text) {
        why = std::move(text);
        return false;
    }

    // --- the music's grid ---

    const Section& SectionAt(int time, int* startBar = nullptr) const {
        const int bar = time / kHalfBeatsPerBar;
        size_t i = 0;
        while (i + 1 < sections_.size() && sectionStart_[i + 1] <= bar) ++i;
        if (startBar)
            *startBar = sectionStart_[i];
        return sections_[i];
    }

    int Energy(int time) const { return SectionAt(std::min(time, last_)).energy; }

    // 0: the start of a section or phrase (and the end of the piece), 1: a bar line,
    // 2: a half-bar line, 3: a weak beat.
    int GridClass(int time) const {
        if (time >= last_)
            return 0;
        if (time % kHalfBeatsPerBar == 0) {
            int startBar = 0;
            SectionAt(time, &startBar);
            const int bar = time / kHalfBeatsPerBar;
            return (bar - startBar) % SectionAt(time).phrase == 0 ? 0 : 1;
        }
        return time % 4 == 0 ? 2 : 3;
    }

    // --- laying out a way ---

    static bool Feasible(const Walk& walk, int column, int time) {
        if (column < walk.lo || column > walk.hi)
            return false;
        if (walk.forbidden.count({time, column}))
            return false;
        auto pin = walk.pins.lower_bound(time);
        if (pin != walk.pins.end() && std::abs(pin->second - column) > (pin->first - time) / 2) {
            return false;
        }
        return true;
    }

    // Where the run that leaves (column, time) in direction `dir` should turn next.
    int ChooseTurn(const Walk& walk, int column, int time, int dir) {
        // Lean the runs towards the next place the way must pass (or the middle of the
        // stage's columns), so that the way gets there without one long straight dash.
        auto pin = walk.pins.upper_bound(time);
        int target = (walk.lo + walk.hi) / 2;
        int span = (walk.last - time) / 2 + 16;
        if (pin != walk.pins.end()) {
            target = pin->second;
            span = std::max(1, (pin->first - time) / 2);
        }
        const int64_t pull = std::min<int64_t>(1000, std::abs(target - column) * 1000LL / span);
        const bool toward = (target - column) * dir > 0;

        std::array<int64_t, 8> weights{};
        int longest = 0;
        const int minRun = walk.lane == kLaneEasy ? 2 : 1;
        for (int run = 1; run <= 8; ++run) {
            const int end = time + 2 * run;
            if (end > walk.last) {
                // The run reaches the end of the lane.
                if (longest == run - 1) {
                    weights[run - 1] = kRunWeights[walk.lane][run - 1] + 20;
                    longest = run;
                }
                break;
            }
            if (!Feasible(walk, column + dir * run, end))
                break;
            longest = run;
            int64_t w = kRunWeights[walk.lane][run - 1];
            w = w * kEnergyRunScale[Energy(time)][run - 1] / 4;
            if (walk.lane == kLaneEasy && kTempo[stage_] >= 170 && run <= 2)
                w /= 2;
            w *= kGridWeights[walk.lane][GridClass(end)];
            w *= toward ? 4 + run * pull / 60 : 4 + (8 - run) * pull / 60;
            // A turn is only a turn when the way can go back from there.
            if (end < walk.last && !Feasible(walk, column + dir * (run - 1), end + 2))
                w = 0;
            if (minRun == 2) {
                // Easy never turns on the last beat but one: the final run would be one beat.
                if (end == walk.last - 2)
                    w = 0;
                // Arriving with exactly one beat to spare before a pinned place forces a
                // one-beat detour later.
                if (pin != walk.pins.end() && pin->first > end &&
                    (pin->first - end) / 2 - std::abs(pin->second - (column + dir * run)) == 2) {
                    w = 0;
                }
            }
            weights[run - 1] = w;
        }
        const int pick = rng_.Pick(weights);
        const int run = pick >= 0 ? pick + 1 : std::max(longest, 1);
        return time + 2 * run;
    }

    // Lays out the way of a lane from (column, time), entered in direction `dir`.
    bool WalkWay(const Walk& walk, int column, int time, int dir, std::vector<int>& way) {
        way.assign(1, column);
        int turn = ChooseTurn(walk, column, time, dir);
        while (time < walk.last) {
            if (time == turn) {
                if (Feasible(walk, column - dir, time + 2))
                    dir = -dir;
                turn = ChooseTurn(walk, column, time, dir);
            }
            if (!Feasible(walk, column + dir, time + 2)) {
                dir = -dir;
                if (!Feasible(walk, column + dir, time + 2))
                    return false;
                turn = ChooseTurn(walk, column, time, dir);
            }
            column += dir;
            time += 2;
            way.push_back(column);
        }
        return true;
    }

    Walk NewWalk(int lane) const {
        Walk walk;
        walk.lane = lane;
        walk.lo = size_.minColumn;
        walk.hi = size_.maxColumn;
        walk.last = last_;
        // The stage's fixed rows: the first of each time is on the way.
        std::set<int> seen;
        for (const ChartRow& row : size_.opening[lane]) {
            if (seen.insert(row.time).second)
                walk.pins[row.time] = row.column;
        }
        for (const ChartRow& row : size_.required[lane]) walk.pins[row.time] = row.column;
        return walk;
    }

    bool PinsAgree(const Walk& walk, int time, int column) const {
        auto it = walk.pins.find(time);
        return it == walk.pins.end() || it->second == column;
    }

    // Whether the pins can all be met from (column, time) one after the other.
    static bool PinsReachable(const Walk& walk, int column, int time) {
        for (const auto& [t, c] : walk.pins) {
            if (t < time)
                continue;
            if (std::abs(c - column) > (t - time) / 2 ||
                (std::abs(c - column) + (t - time) / 2) % 2) {
                return false;
            }
            column = c;
            time = t;
        }
        return true;
    }

    // The stage's edge columns whose parity is `parity` (0 even, 1 odd).
    std::vector<int> EdgesOfParity(int parity) const {
        std::vector<int> edges;
        for (int c : {size_.minColumn, size_.maxColumn}) {
            if (((c % 2) + 2) % 2 == parity)
                edges.push_back(c);
        }
        return edges;
    }

    // Pins the way to visit each of `edges` once, after the pins it has, leaving time
    // for runs back and forth on the way there and for the rest of the piece.
    bool AddEdgePins(Walk& walk, std::vector<int> edges) {
        if (edges.empty())
            return true;
        if (edges.size() == 2 && rng_.Chance(50))
            std::swap(edges[0], edges[1]);
        // Six half-beats per column of travel lets the runs towards an edge be about
        // twice as long as those away from it; a stage too short for that travels faster.
        for (int perColumn = 6; perColumn >= 3; --perColumn) {
            Walk trial = walk;
            if (PlanEdges(trial, edges, perColumn)) {
                walk = std::move(trial);
                return true;
            }
        }
        return false;
    }

    bool PlanEdges(Walk& walk, const std::vector<int>& edges, int perColumn) {
        int fromTime = walk.pins.rbegin()->first;
        int fromColumn = walk.pins.rbegin()->second;
        for (size_t i = 0; i < edges.size(); ++i) {
            const int edge = edges[i];
            const int earliest = fromTime + perColumn * std::abs(edge - fromColumn) + 16;
            int latest = last_ - 24;
            if (i + 1 < edges.size())
                latest -= perColumn * std::abs(edges[i + 1] - edge) + 16;
            if (latest < earliest)
                return false;
            int time = earliest + static_cast<int>(rng_.Below(latest - earliest + 1));
            time -= time % kHalfBeatsPerBar;
            // All steps of a beat share the parity of their column: even on bar and
            // half-bar lines, odd on the beats between.
            if (edge % 2 != 0)
                time += rng_.Chance(50) ? 2 : 6;
            if (time < earliest)
                time += kHalfBeatsPerBar;
            if (time > last_ - 8)
                return false;
            walk.pins[time] = edge;
            fromTime = time;
            fromColumn = edge;
        }
        return true;
    }

    // Easy, the lane every player climbs, turns on bar lines only and always at a
    // phrase start, with runs of one or two bars, so that its turns follow the music. A
    // turn anywhere else comes only where the stage's fixed rows leave no way straight on.
    bool ComposeEasy(LaneDraft& easy) {
        Walk walk = NewWalk(kLaneEasy);
        walk.pins[0] = 0;
        walk.pins[2] = 1;
        // Keep clear of Normal's fixed rows, which are in view together with Easy.
        for (const ChartRow& row : size_.opening[kLaneNormal])
            walk.forbidden.insert({row.time, row.column});
        // Easy goes straight through the place where Normal branches off. Its step four
        // half-beats before is Normal's column either way; climb to it straight from the
        // start when that works, otherwise come back to it from the right.
        const int nt = size_.normalStart.time;
        const int nc = size_.normalStart.column;
        const int dir = (nc - 1 == (nt - 4 - 2) / 2) ? 1 : -1;
        const int fork[3][2] = {{nt - 4, nc}, {nt - 2, nc + dir}, {nt, nc + 2 * dir}};
        for (const auto& f : fork) {
            if (!PinsAgree(walk, f[0], f[1]))
                return false;
            walk.pins[f[0]] = f[1];
        }
        // The lanes together must span the stage's columns exactly. Easy visits the even
        // edges it can reach turning on bar lines; the ones it cannot are Normal's to
        // visit (an odd edge, turned at on a weak beat, is always Hard's).
        std::vector<int> edges = EdgesOfParity(0);
        if (edges.size() == 2 && rng_.Chance(50))
            std::swap(edges[0], edges[1]);
        for (size_t keep = edges.size() + 1; keep-- > 0;) {
            const std::vector<int> mine(edges.begin(), edges.begin() + keep);
            if (PlanEasy(walk, mine, easy.way)) {
                normalEdges_.assign(edges.begin() + keep, edges.end());
                easy.first = 0;
                return Finish(easy);
            }
        }
        return false;
    }

    // Lays out Easy from (0, 0) going right. Every way that meets the rules is found
    // by a search over (time, column, direction, beats since the last turn, edges
    // visited); the way is then drawn from the choices that still lead to the end.
    bool PlanEasy(const Walk& walk, const std::vector<int>& edges, std::vector<int>& way) {
        const int width = size_.maxColumn - size_.minColumn + 1;
        const int masks = 1 << edges.size();
        const int full = masks - 1;
        auto cellOk = [&](int column, int time) {
            if (column < walk.lo || column > walk.hi || walk.forbidden.count({time, column}))
                return false;
            auto pin = walk.pins.find(time);
            return pin == walk.pins.end() || pin->second == column;
        };
        auto visit = [&](int mask, int column) {
            for (size_t i = 0; i < edges.size(); ++i) {
                if (edges[i] == column)
                    mask |= 1 << i;
            }
            return mask;
        };
        // The moves from a place: 0 straight on, 1 a turn, each when the rules allow it.
        // Off the bar lines Easy only turns on its way from fixed opening rows into the
        // phrases after them, and there on half-bar lines once past the fixed rows.
        const int freeUntil = EasyFreeUntil();
        const int fixedUntil =
            size_.opening[kLaneEasy].empty() ? 0 : size_.opening[kLaneEasy].back().time;
        auto moves = [&](int time, int column, int d, int run, bool out[2]) {
            const bool straightFits = cellOk(column + d, time + 2);
            const bool onBar = time > 0 && time % kHalfBeatsPerBar == 0;
            const bool phrase = onBar && time >= freeUntil && GridClass(time) == 0;
            out[0] = straightFits && run < 8 && !phrase;
            const bool leadIn = time < freeUntil && (time % 4 == 0 || time <= fixedUntil);
            out[1] = run >= 2 && (onBar || leadIn) && cellOk(column - d, time + 2);
        };
        const int steps = last_ / 2;
        auto key = [&](int step, int column, int d, int run, int mask) {
            return (((static_cast<size_t>(step) * width + (column - size_.minColumn)) * 2 +
                     (d > 0 ? 1 : 0)) *
                        9 +
                    run) *
                       masks +
                   mask;
        };
        // 0 unknown, 1 leads to the end, 2 does not.
        std::vector<uint8_t> memo(static_cast<size_t>(steps + 1) * width * 2 * 9 * masks, 0);
        std::function<bool(int, int, int, int, int)> reaches = [&](int step, int column, int d,
                                                                   int run, int mask) -> bool {
            if (step == steps)
                return mask == full && run >= 2;
            uint8_t& m = memo[key(step, column, d, run, mask)];
            if (m != 0)
                return m == 1;
            bool can[2];
            moves(2 * step, column, d, run, can);
            bool ok = false;
            if (can[0])
                ok = reaches(step + 1, column + d, d, run + 1, visit(mask, column + d));
            if (!ok && can[1])
                ok = reaches(step + 1, column - d, -d, 1, visit(mask, column - d));
            m = ok ? 1 : 2;
            return ok;
        };
        if (!cellOk(0, 0) || !reaches(0, 0, 1, 0, visit(0, 0)))
            return false;
        way.assign(1, 0);
        int column = 0;
        int d = 1;
        int run = 0;
        int mask = visit(0, 0);
        for (int step = 0; step < steps; ++step) {
            bool can[2];
            moves(2 * step, column, d, run, can);
            const bool straight =
                can[0] && reaches(step + 1, column + d, d, run + 1, visit(mask, column + d));
            const bool turn =
                can[1] && reaches(step + 1, column - d, -d, 1, visit(mask, column - d));
            bool goStraight = straight;
            if (straight && turn) {
                // Calm music leans towards two-bar runs, busy music towards one-bar runs;
                // both lean towards an edge still to be visited.
                int64_t weights[2] = {4 - 1 * Energy(2 * step), 2};
                for (size_t i = 0; i < edges.size(); ++i) {
                    if (mask & (1 << i))
                        continue;
                    weights[(edges[i] - column) * d > 0 ? 0 : 1] *= 3;
                    break;
                }
                // Off the bar lines (on the way into the phrases) a turn is a last resort.
                if (2 * step % kHalfBeatsPerBar != 0)
                    weights[0] *= 50;
                goStraight = rng_.Pick(weights) == 0;
            }
            if (!goStraight) {
                d = -d;
                run = 0;
            }
            column += d;
            ++run;
            mask = visit(mask, column);
            way.push_back(column);
        }
        return true;
    }

    bool ComposeNormal(const LaneDraft& easy, LaneDraft& normal) {
        Walk walk = NewWalk(kLaneNormal);
        const int nt = size_.normalStart.time;
        const int p = easy.Way(nt - 2);
        const int enterDir = size_.normalStart.column - p;
        walk.forbidden = LaneCells(easy, nt);
        for (const ChartRow& row : size_.opening[kLaneHard])
            walk.forbidden.insert({row.time, row.column});
        // Hard branches off single Normal steps: Normal's step before the fork is one
        // column from Hard's first, and Normal's own step at the fork lies beyond it
        // (on a turn) or back where Normal came from (when Hard is straight ahead).
        const int ht = size_.hardStart.time;
        const int hc = size_.hardStart.column;
        std::array<int, 2> sides = {1, -1};
        if (rng_.Chance(50))
            std::swap(sides[0], sides[1]);
        bool placed = false;
        for (int e : sides) {
            const int before = size_.hardStraight ? hc + 2 * e : hc;
            Walk trial = walk;
            const int fork[3][2] = {{ht - 4, before}, {ht - 2, hc + e}, {ht, hc + 2 * e}};
            bool ok = true;
            for (const auto& f : fork) {
                ok = ok && PinsAgree(trial, f[0], f[1]) && f[1] >= walk.lo && f[1] <= walk.hi;
                trial.pins[f[0]] = f[1];
            }
            if (ok && PinsReachable(trial, size_.normalStart.column, nt)) {
                walk = std::move(trial);
                placed = true;
                break;
            }
        }
        if (!placed)
            return false;
        if (!AddEdgePins(walk, normalEdges_))
            return false;
        if (!PinsReachable(walk, size_.normalStart.column, nt))
            return false;
        normal.first = nt;
        return WalkWay(walk, size_.normalStart.column, nt, enterDir, normal.way) && Finish(normal);
    }

    bool ComposeHard(const LaneDraft& normal, LaneDraft& hard) {
        Walk walk = NewWalk(kLaneHard);
        const int ht = size_.hardStart.time;
        const int enterDir = size_.hardStart.column - normal.Way(ht - 2);
        walk.forbidden = WayCells(normal, ht);
        walk.pins[ht] = size_.hardStart.column;
        // An edge in an odd column can only be turned at on a weak beat (every step on a
        // bar or half-bar line is in an even column), which suits Hard.
        if (!AddEdgePins(walk, EdgesOfParity(1)))
            return false;
        if (!PinsReachable(walk, size_.hardStart.column, ht))
            return false;
        hard.first = ht;
        return WalkWay(walk, size_.hardStart.column, ht, enterDir, hard.way) && Finish(hard);
    }

    static bool Finish(LaneDraft& lane) {
        lane.dead.assign(lane.way.size(), {});
        return true;
    }

    // The places of a lane from `from` on while the lane branching there is in view.
    static CellSet WayCells(const LaneDraft& lane, int from) {
        CellSet cells;
        for (int t = from; t <= from + kRevealAhead; t += 2) {
            if (lane.Covers(t))
                cells.insert({t, lane.Way(t)});
        }
        return cells;
    }
    static CellSet LaneCells(const LaneDraft& lane, int from) {
        CellSet cells = WayCells(lane, from);
        for (int t = from; t <= from + kRevealAhead; t += 2) {
            if (!lane.Covers(t))
                continue;
            for (int c : lane.dead[lane.Index(t)]) cells.insert({t, c});
        }
        return cells;
    }

    static int DeadCount(const LaneDraft& lane) {
        int n = 0;
        for (const auto& d : lane.dead) n += static_cast<int>(d.size());
        return n;
    }

    // The stage's fixed rows off the way (stage 0's first Normal fork) go in first.
    bool AddPinnedDeadRows(int lane, LaneDraft& draft) {
        std::set<int> seen;
        LaneDraft::Branch branch{-1, {}, true};
        for (const ChartRow& row : size_.opening[lane]) {
            if (seen.insert(row.time).second)
                continue;
            if (!draft.Covers(row.time))
                return false;
            draft.dead[draft.Index(row.time)].push_back(row.column);
            if (branch.startTime < 0)
                branch.startTime = row.time;
            branch.columns.push_back(row.column);
        }
        if (branch.startTime >= 0)
            draft.branches.push_back(branch);
        return true;
    }

    // --- forks ---

    struct ForkRules {
        int lane;
        const CellSet* forbidden;
        int zoneLo;  // no dead rows at times in [zoneLo, zoneHi]
        int zoneHi;
    };

    // Whether a dead row may go at (column, time), coming from `from` one beat earlier:
    // it must not touch any other step of the lane, so that the branch stays a branch
    // and its end stays a dead end.
    bool DeadRowFits(const ForkRules& rules, const LaneDraft& lane, int column, int time,
                     int from) const {
        if (time > last_ - 2 || time <= lane.first)
            return false;
        if (time >= rules.zoneLo && time <= rules.zoneHi)
            return false;
        if (column < size_.minColumn || column > size_.maxColumn)
            return false;
        if (rules.forbidden->count({time, column}))
            return false;
        const int i = lane.Index(time);
        if (lane.way[i] == column)
            return false;
        if (lane.dead[i].size() >= 3)
            return false;
        for (int c : lane.dead[i]) {
            if (c == column)
                return false;
        }
        auto touches = [&](int t, int except) {
            if (!lane.Covers(t))
                return false;
            const int k = lane.Index(t);
            if (std::abs(lane.way[k] - column) == 1 && lane.way[k] != except)
                return true;
            for (int c : lane.dead[k]) {
                if (std::abs(c - column) == 1 && c != except)
                    return true;
            }
            return false;
        };
        return !touches(time - 2, from) && !touches(time + 2, INT32_MIN / 2);
    }

    // Adds a dead branch that leaves the way at `time` (its source is the way one beat
    // earlier); returns its length, 0 when it did not fit.
    int TryBranch(const ForkRules& rules, LaneDraft& lane, int time, int length, int minLength) {
        if (!lane.Covers(time - 2) || !lane.Covers(time))
            return 0;
        const int source = lane.Way(time - 2);
        int column = 2 * source - lane.Way(time);  // the other step beside the source
        if (!DeadRowFits(rules, lane, column, time, source))
            return 0;
        LaneDraft::Branch branch{time, {column}, false};
        lane.dead[lane.Index(time)].push_back(column);
        int dir = column - source;
        const int straight = rules.lane == kLaneNormal ? 65 : 50;
        for (int k = 1; k < length; ++k) {
            const int t = time + 2 * k;
            int first = dir;
            if (!rng_.Chance(straight))
                first = -dir;
            int next = 0;
            bool found = false;
            for (int d : {first, -first}) {
                if (DeadRowFits(rules, lane, column + d, t, column)) {
                    next = column + d;
                    dir = d;
                    found = true;
                    break;
                }
            }
            if (!found)
                break;
            column = next;
            branch.columns.push_back(column);
            lane.dead[lane.Index(t)].push_back(column);
        }
        const int n = static_cast<int>(branch.columns.size());
        if (n < minLength) {
            for (int k = 0; k < n; ++k) lane.dead[lane.Index(time + 2 * k)].pop_back();
            return 0;
        }
        lane.branches.push_back(std::move(branch));
        return n;
    }

    bool IsTurn(const LaneDraft& lane, int time) const {
        return lane.Covers(time - 2) && lane.Covers(time + 2) &&
               lane.Way(time + 2) - lane.Way(time) != lane.Way(time) - lane.Way(time - 2);
    }

    bool PlaceForks(int laneNo, LaneDraft& lane, int budget, const CellSet& forbidden, int zoneLo,
                    int zoneHi, int leadBeats) {
        if (budget < 0)
            return false;
        const ForkRules rules{laneNo, &forbidden, zoneLo, zoneHi};
        const int table = laneNo == kLaneNormal ? 0 : 1;
        const int start = lane.first + 2 * leadBeats;
        int time = start;
        while (budget >= kShortestDeadBranch && time <= last_ - 2) {
            const int remaining = (last_ - 2 - time) / 2 + 1;
            const int64_t cover = std::min<int64_t>(1000, budget * 1000LL / remaining);
            const int dense = cover > 550 ? 1 : 0;
            const int pick = rng_.Pick(kDeadWeights[table][dense]);
            const int length = std::max(kShortestDeadBranch, std::min(budget, pick + 1));
            // Start a fork often enough that the rows needed fit into what is left: with
            // branches of `length` beats, the gap between them should be about
            // length x (1 - cover) / cover beats.
            int64_t chance =
                cover >= 1000 ? 1000 : 1000 * cover / (cover + length * (1000 - cover));
            // A fork reads best where the way turns (the straight branch tempts) or on a
            // strong beat of the music.
            if (IsTurn(lane, time - 2))
                chance = chance * 3 / 2;
            if (GridClass(time - 2) == 3 && laneNo == kLaneNormal)
                chance = chance * 2 / 3;
            if (Energy(time) == 2)
                chance = chance * 5 / 4;
            if (rng_.Below(1000) < chance) {
                const int n = TryBranch(rules, lane, time, length, kShortestDeadBranch);
                if (n > 0) {
                    budget -= n;
                    time += 2 * n;
                    continue;
                }
            }
            time += 2;
        }
        // Top up what the scan left: lengthen branches, then squeeze in short ones, until
        // the rows come out exactly or nothing more fits.
        for (bool grew = true; budget > 0 && grew;) {
            grew = false;
            for (LaneDraft::Branch& branch : lane.branches) {
                if (budget == 0)
                    break;
                if (branch.fixed ||
                    branch.columns.size() >= static_cast<size_t>(kLongestDeadBranch)) {
                    continue;
                }
                const int end = branch.startTime + 2 * static_cast<int>(branch.columns.size() - 1);
                const int column = branch.columns.back();
                for (int d : {1, -1}) {
                    if (DeadRowFits(rules, lane, column + d, end + 2, column)) {
                        branch.columns.push_back(column + d);
                        lane.dead[lane.Index(end + 2)].push_back(column + d);
                        --budget;
                        grew = true;
                        break;
                    }
                }
            }
            for (int t = start; budget >= kShortestDeadBranch && t <= last_ - 2; t += 2) {
                const int n = TryBranch(rules, lane, t, std::min(budget, 3), kShortestDeadBranch);
                budget -= n;
                grew = grew || n > 0;
            }
        }
        return budget == 0;
    }

    static ChartLaneRows Rows(const LaneDraft& lane) {
        ChartLaneRows rows;
        for (size_t i = 0; i < lane.way.size(); ++i) {
            const int time = lane.first + 2 * static_cast<int>(i);
            rows.push_back({lane.way[i], time});
            for (int c : lane.dead[i]) rows.push_back({c, time});
        }
        return rows;
    }

    // The content rules that make the lanes feel composed rather than random.
    bool ReadsWell(const Chart& chart, std::string& why) const {
        const LaneShape easy = MeasureLane(chart.lanes[kLaneEasy]);
        const LaneShape normal = MeasureLane(chart.lanes[kLaneNormal]);
        const LaneShape hard = MeasureLane(chart.lanes[kLaneHard]);
        if (easy.shortestRun < 2 || easy.longestRun > 8) {
            return Fail(why, "Easy has runs of " + std::to_string(easy.shortestRun) + " to " +
                                 std::to_string(easy.longestRun) + " beats");
        }
        if (!EasyFollowsPhrases(chart.lanes[kLaneEasy], why))
            return false;
        for (const LaneShape* lane : {&normal, &hard}) {
            if (lane->forks > 0 && (lane->shortestDeadEnd < kShortestDeadBranch ||
                                    lane->longestDeadEnd > kLongestDeadBranch)) {
                return Fail(why, "dead branches of " + std::to_string(lane->shortestDeadEnd) +
                                     " to " + std::to_string(lane->longestDeadEnd) + " beats");
            }
        }
        if (normal.longestRun > 8)
            return Fail(why, "Normal run too long");
        if (hard.longestRun > 6)
            return Fail(why, "Hard run too long");
        // Turns per beat must rise from lane to lane.
        if (normal.turns * easy.beats <= easy.turns * normal.beats) {
            return Fail(why, "Normal no busier than Easy");
        }
        if (hard.turns * normal.beats * 10 <= normal.turns * hard.beats * 12) {
            return Fail(why, "Hard not plainly busier than Normal");
        }
        return true;
    }

    // Where Easy starts to turn on bar lines and at every phrase start: at once, or,
    // when the stage fixes Easy's opening rows, at the second phrase start after them.
    // The fixed rows, and the other lanes' fixed rows beside them, may leave no way
    // into the first of those phrases that turns on bar lines (stage 0's opening turns
    // on a weak beat beside Normal's first fork, one beat short of the stage's edge).
    int EasyFreeUntil() const {
        if (size_.opening[kLaneEasy].empty())
            return 0;
        int t = size_.opening[kLaneEasy].back().time + 2;
        for (int found = 0; t < last_; t += 2) {
            if (t % kHalfBeatsPerBar == 0 && GridClass(t) == 0 && ++found == 2)
                break;
        }
        return t;
    }

    // Easy turns at every phrase start, and after its fixed opening only on bar lines.
    bool EasyFollowsPhrases(const ChartLaneRows& easy, std::string& why) const {
        const int openingEnd = EasyFreeUntil();
        for (size_t i = 1; i + 1 < easy.size(); ++i) {
            const int t = easy[i].time;
            const bool turn =
                easy[i + 1].column - easy[i].column != easy[i].column - easy[i - 1].column;
            const bool onBar = t % kHalfBeatsPerBar == 0;
            if (turn && !onBar && t >= openingEnd)
                return Fail(why, "Easy turns off a bar line at " + std::to_string(t));
            if (!turn && onBar && t >= openingEnd && GridClass(t) == 0)
                return Fail(why,
                            "Easy goes straight through a phrase start at " + std::to_string(t));
        }
        return true;
    }

    int stage_;
    const ChartSize& size_;
    int last_;
    ChartRandom rng_;
    std::vector<int> sectionStart_;
    std::vector<Section> sections_;
    std::vector<int> normalEdges_;  // the even edges Easy leaves to Normal
};

}  // namespace

const std::vector<StageSection>& StageForm(int stage) {
    static const std::vector<StageSection> kNone;
    return stage >= 0 && stage < kStageCount ? FormOf(stage) : kNone;
}

ComposedChart ComposeStage(int stage, uint64_t seed) {
    ComposedChart result;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        Composer composer(stage, seed, attempt);
        std::string why;
        result.attempts = attempt + 1;
        if (composer.Run(result.chart, why)) {
            result.ok = true;
            result.error.clear();
            return result;
        }
        result.error = why;
    }
    result.error =
        "no chart after " + std::to_string(kMaxAttempts) + " attempts (last: " + result.error + ")";
    return result;
}

std::string ComposedChartText(int stage, const Chart& chart, uint64_t seed) {
    const std::string header =
        "Stage " + std::to_string(stage) + " chart, written by \"tarnhill-charts generate --seed " +
        std::to_string(seed) +
        "\".\n"
        "Each row is \"column time\": the column in step widths, the time in half-beats from\n"
        "the start of the track (a beat is 2, a bar 8). Rows of the same time are a fork;\n"
        "the way on comes first. Run \"tarnhill-charts check\" after editing by hand.";
    return FormatChartText(chart, header);
}

LaneShape MeasureLane(const ChartLaneRows& rows) {
    LaneShape shape;
    if (rows.empty())
        return shape;
    // The way: the first row of every time.
    std::vector<ChartRow> way;
    std::vector<std::vector<int>> dead;
    for (const ChartRow& row : rows) {
        if (way.empty() || way.back().time != row.time) {
            way.push_back(row);
            dead.emplace_back();
        } else {
            dead.back().push_back(row.column);
            ++shape.deadRows;
        }
    }
    shape.beats = static_cast<int>(way.size()) - 1;
    int runStart = 0;
    shape.shortestRun = shape.beats;
    auto endRun = [&](int i) {
        const int run = i - runStart;
        shape.shortestRun = std::min(shape.shortestRun, run);
        shape.longestRun = std::max(shape.longestRun, run);
        runStart = i;
    };
    for (size_t i = 1; i + 1 < way.size(); ++i) {
        if (way[i + 1].column - way[i].column != way[i].column - way[i - 1].column) {
            ++shape.turns;
            if (way[i].time % 4 == 0)
                ++shape.turnsOnHalfBar;
            endRun(static_cast<int>(i));
        }
    }
    endRun(static_cast<int>(way.size()) - 1);

    // Dead branches: follow each dead row that leaves the way to its end.
    bool anyDead = false;
    for (size_t i = 1; i < way.size(); ++i) {
        for (int c : dead[i]) {
            if (std::abs(c - way[i - 1].column) != 1)
                continue;
            bool fromDead = false;
            for (int p : dead[i - 1]) fromDead = fromDead || std::abs(p - c) == 1;
            if (fromDead)
                continue;
            ++shape.forks;
            int length = 1;
            int column = c;
            for (size_t k = i + 1; k < way.size(); ++k) {
                bool next = false;
                for (int n : dead[k]) {
                    if (std::abs(n - column) == 1) {
                        column = n;
                        next = true;
                        break;
                    }
                }
                if (!next)
                    break;
                ++length;
            }
            shape.shortestDeadEnd = anyDead ? std::min(shape.shortestDeadEnd, length) : length;
            shape.longestDeadEnd = std::max(shape.longestDeadEnd, length);
            anyDead = true;
        }
    }
    return shape;
}
