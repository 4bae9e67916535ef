/*
 * Measures a chart's three lanes against the sizes and fixed steps set for its stage, collecting
 * violations rather than stopping at the first. CheckChart builds one Checker, which sorts each
 * lane into a LaneIndex and then looks at the lanes one by one, the columns used overall, the two
 * forks, and steps that coincide while two lanes are in view. The checks share the chart, the
 * indexes and one growing list. Lookups by time go through the index, so they still work on a lane
 * listed out of order. Steps belong on even times, and a hop takes two time units and one column
 * sideways.
 */
#include "play/ChartCheck.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "play/ChartTable.h"

namespace {

// Steps are revealed this many half-beats before they are stood on, so a lane that is
// about to be left stays in view that long after a fork.
constexpr int32_t kRevealAhead = 24;
// Normal must already be in view when the run starts.
constexpr int32_t kLatestNormalStart = 23;
// The message in CheckLane spells this number out as "four", so the two must change together.
constexpr int kMaxForkRows = 4;

// Column first, then time: column 3 at time 14 gives "(3, 14)".
std::string Cell(const ChartRow& row) {
    // Appended piece by piece: "literal" + std::string trips a false -Wrestrict in GCC 12
    // at -O3.
    std::string out = "(";
    out += std::to_string(row.column);
    out += ", ";
    out += std::to_string(row.time);
    out += ')';
    return out;
}

// The rows of one lane sorted by time, for finding a lane's steps at a given time even
// when the lane itself is out of order.
class LaneIndex {
  public:
    // The row is the position in the lane as listed, not in sorted order, so a lookup leads back
    // to the chart's own row for reports and for the alive flags in CheckSteps.
    struct Entry {
        int32_t time;
        int32_t column;
        int row;
    };

    explicit LaneIndex(const ChartLaneRows& rows) {
        entries_.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            entries_.push_back({rows[i].time, rows[i].column, static_cast<int>(i)});
        }
        // The sort must be stable: rows sharing a time keep their chart order, which First and the
        // duplicate search in CheckSteps depend on.
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return a.time < b.time; });
        // Every lookup of a sane chart goes through a table of where each time starts;
        // absurd times (a broken file) fall back to searching.
        if (entries_.empty())
            return;
        minTime_ = entries_.front().time;
        // Worked out in 64 bits, as the distance between two 32-bit times may not fit in 32.
        const int64_t span = static_cast<int64_t>(entries_.back().time) - minTime_ + 1;
        if (span > kMaxTableSpan)
            return;
        // One slot more than the span, so that the last time also has an end offset. Times 0, 2,
        // 2, 4 give a span of 5 and the offsets 0, 1, 1, 3, 3, 4; time 2 then runs from offset 1
        // up to 3, which is both of its rows.
        offsets_.assign(static_cast<size_t>(span) + 1, 0);
        size_t e = 0;
        for (int64_t t = 0; t <= span; ++t) {
            while (e < entries_.size() && entries_[e].time - minTime_ < t) ++e;
            offsets_[static_cast<size_t>(t)] = static_cast<int>(e);
        }
    }

    // The entries at `time`, in chart order.
    std::pair<const Entry*, const Entry*> At(int64_t time) const {
        const Entry* data = entries_.data();
        if (!offsets_.empty()) {
            // Reading a time takes its own slot and the one after it, so the final slot serves
            // only as an end. A time outside the table gives an empty range.
            if (time < minTime_ || time - minTime_ + 1 >= static_cast<int64_t>(offsets_.size())) {
                return {data, data};
            }
            const size_t k = static_cast<size_t>(time - minTime_);
            return {data + offsets_[k], data + offsets_[k + 1]};
        }
        // Without a table, two binary searches find the same range. An empty lane also comes this
        // way and gives an empty range.
        auto lo = std::lower_bound(entries_.begin(), entries_.end(), time,
                                   [](const Entry& e, int64_t t) { return e.time < t; });
        auto hi = std::upper_bound(lo, entries_.end(), time,
                                   [](int64_t t, const Entry& e) { return t < e.time; });
        return {data + (lo - entries_.begin()), data + (hi - entries_.begin())};
    }

    int Count(int64_t time) const {
        auto [b, e] = At(time);
        return static_cast<int>(e - b);
    }

    // The first row (in chart order) at `time`, or -1.
    int First(int64_t time) const {
        auto [b, e] = At(time);
        return b == e ? -1 : b->row;
    }

    // The column itself does not count, only the ones directly beside it: for column 3 a step in
    // column 2 or 4 will do. The difference is taken in 64 bits because a column may be any 32-bit
    // value.
    bool HasNeighbour(int64_t time, int32_t column) const {
        auto [b, e] = At(time);
        for (const Entry* p = b; p != e; ++p) {
            if (std::llabs(static_cast<int64_t>(p->column) - column) == 1)
                return true;
        }
        return false;
    }

    bool Has(int64_t time, int32_t column) const {
        auto [b, e] = At(time);
        for (const Entry* p = b; p != e; ++p) {
            if (p->column == column)
                return true;
        }
        return false;
    }

    const std::vector<Entry>& Entries() const { return entries_; }

  private:
    // Bounds the table's memory by the spread of times, not by the number of rows: two rows very
    // far apart would otherwise ask for a huge table.
    static constexpr int64_t kMaxTableSpan = 1 << 16;

    std::vector<Entry> entries_;
    int64_t minTime_ = 0;
    std::vector<int> offsets_;  // offsets_[t - minTime_]: the first entry at time >= t
};

// Whether going from `a` over `b` to `c` changes direction: the two sideways moves
// differ. Worked out in 64 bits, as a broken file may hold any 32-bit column.
bool Turn(const ChartRow& a, const ChartRow& b, const ChartRow& c) {
    // Columns 0, 1, 2 move by 1 and 1, so there is no turn; columns 0, 1, 0 move by 1 and then -1,
    // which is one.
    return static_cast<int64_t>(c.column) - b.column != static_cast<int64_t>(b.column) - a.column;
}

// Holds the chart by reference, so the chart must outlive it. Each check appends to the same list,
// and the order of the calls in Run is the order of the report.
class Checker {
  public:
    Checker(int stage, const Chart& chart)
        : stage_(stage),
          chart_(chart),
          size_(ChartSizeOf(stage)),
          last_(static_cast<int64_t>(chart.Bar) * 8 - 2),
          index_{LaneIndex(chart.lanes[0]), LaneIndex(chart.lanes[1]), LaneIndex(chart.lanes[2])} {}

    std::vector<ChartViolation> Run() {
        if (chart_.Bar != size_.bar) {
            Add(-1, -1,
                "Bar is " + std::to_string(chart_.Bar) + ", expected " + std::to_string(size_.bar));
        }
        for (int lane = 0; lane < kLaneCount; ++lane) CheckLane(lane);
        CheckColumns();
        CheckNormalFork();
        CheckHardFork();
        CheckOverlap(kLaneEasy, kLaneNormal);
        CheckOverlap(kLaneNormal, kLaneHard);
        // Moves the list out, so a Checker is good for one run.
        return std::move(violations_);
    }

  private:
    const ChartLaneRows& Rows(int lane) const { return chart_.lanes[lane]; }

    // A lane of -1 means the whole chart and a row of -1 the whole lane. LineOf receives these
    // values unchanged, and also a row past the lane's end when an opening step is missing.
    void Add(int lane, int row, std::string text) {
        ChartViolation v;
        v.stage = stage_;
        v.lane = lane;
        v.row = row;
        v.line = chart_.LineOf(lane, row);
        v.text = std::move(text);
        violations_.push_back(std::move(v));
    }

    // Easy begins at column 0, time 0 in every stage; the other two lanes have their start set per
    // stage.
    ChartRow ExpectedStart(int lane) const {
        if (lane == kLaneNormal)
            return size_.normalStart;
        if (lane == kLaneHard)
            return size_.hardStart;
        return ChartRow{0, 0};
    }

    void CheckLane(int lane) {
        const ChartLaneRows& rows = Rows(lane);
        const int count = static_cast<int>(rows.size());
        // A wrong count does not end the check, as the rows that are there can still be judged one
        // by one.
        if (count != size_.rows[lane]) {
            Add(lane, -1,
                std::to_string(count) + " rows, expected " + std::to_string(size_.rows[lane]));
        }
        if (rows.empty())
            return;

        const ChartRow start = ExpectedStart(lane);
        if (rows[0] != start) {
            Add(lane, 0, "the lane begins at " + Cell(rows[0]) + ", expected " + Cell(start));
        }
        const std::span<const ChartRow> opening = size_.opening[lane];
        // Starts at 1 because row 0 was just compared with the expected start. Only the first
        // difference is reported, since one inserted or dropped row would shift all those after
        // it.
        for (size_t i = 1; i < opening.size(); ++i) {
            if (i >= rows.size() || rows[i] != opening[i]) {
                Add(lane, static_cast<int>(i),
                    (i < rows.size() ? "is " + Cell(rows[i]) : std::string("is missing")) +
                        ", but this stage opens with " + Cell(opening[i]));
                break;
            }
        }

        for (const ChartRow& need : size_.required[lane]) {
            // Looked up by time and column, so a required step counts wherever in the lane it is
            // listed.
            if (!index_[lane].Has(need.time, need.column)) {
                Add(lane, -1, "the step " + Cell(need) + " that this stage needs is missing");
            }
        }

        bool ordered = true;  // whether the lane's times so far never went backwards
        int sameTime = 1;     // rows sharing the current time so far
        for (int i = 0; i < count; ++i) {
            const ChartRow& row = rows[i];
            // One message per row about its time at most: a time outside the track is not also
            // called odd.
            if (row.time < 0) {
                Add(lane, i, "time " + std::to_string(row.time) + " is before the track starts");
            } else if (row.time > last_) {
                Add(lane, i,
                    "time " + std::to_string(row.time) +
                        " is at or beyond Bar x 8 - 1 = " + std::to_string(last_ + 1));
            } else if (row.time % 2 != 0) {
                Add(lane, i, "time " + std::to_string(row.time) + " is odd; steps fall on beats");
            }
            if (row.column < size_.minColumn || row.column > size_.maxColumn) {
                Add(lane, i,
                    "column " + std::to_string(row.column) + " is outside " +
                        std::to_string(size_.minColumn) + " to " + std::to_string(size_.maxColumn));
            }
            if (i == 0)
                continue;
            const ChartRow& prev = rows[i - 1];
            if (row.time < prev.time) {
                Add(lane, i,
                    "time " + std::to_string(row.time) + " comes after time " +
                        std::to_string(prev.time) + "; rows must be in time order");
                ordered = false;
                // Going backwards starts a new run of times. The gap and fork tests below compare
                // with the previous row, so they are skipped for this one.
                sameTime = 1;
                continue;
            }
            // Rows at times 4 and 8 report the missing time 6. The comparison is in 64 bits, and
            // once it holds, the previous time plus 2 is below this row's time, so the 32-bit sum
            // in the message cannot overflow.
            if (row.time > static_cast<int64_t>(prev.time) + 2) {
                Add(lane, i,
                    "no row at time " + std::to_string(prev.time + 2) +
                        "; every beat of a lane needs a step");
            }
            if (row.time == prev.time) {
                ++sameTime;
                if (lane == kLaneEasy) {
                    // Easy reports each extra row at a time, while the other lanes report a
                    // crowded time once, at its fifth row.
                    Add(lane, i,
                        "a second row at time " + std::to_string(row.time) +
                            "; Easy has one step per beat");
                } else if (sameTime == kMaxForkRows + 1) {
                    Add(lane, i, "more than four rows at time " + std::to_string(row.time));
                }
            } else {
                sameTime = 1;
            }
        }
        if (rows.back().time != last_) {
            Add(lane, count - 1,
                "the lane ends at time " + std::to_string(rows.back().time) +
                    ", not on the last beat " + std::to_string(last_));
        }
        CheckSteps(lane, ordered);
    }

    // Duplicates, reachability, the order of fork branches and a way through.
    void CheckSteps(int lane, bool ordered) {
        const ChartLaneRows& rows = Rows(lane);
        const LaneIndex& index = index_[lane];
        const int count = static_cast<int>(rows.size());
        // Row 0 has no step before it in its own lane; CheckLane compares it with the expected
        // start, and the fork checks tie it to the lane below.
        for (int i = 1; i < count; ++i) {
            const ChartRow& row = rows[i];
            const int64_t before = static_cast<int64_t>(row.time) - 2;
            auto [b, e] = index.At(row.time);
            // Entries at one time are in chart order, so stopping at row i looks only at earlier
            // rows. A third copy of a step is reported against the first.
            for (const LaneIndex::Entry* p = b; p != e && p->row < i; ++p) {
                if (p->column == row.column) {
                    Add(lane, i,
                        "the step " + Cell(row) + " is already row " + std::to_string(p->row));
                    break;
                }
            }
            // Looks back a single hop: (3, 10) needs a step at time 8 in column 2 or 4. Whether
            // that step can itself be reached is judged when its own row comes up.
            if (!index.HasNeighbour(before, row.column)) {
                Add(lane, i,
                    Cell(row) + " has no step one column to either side at time " +
                        std::to_string(before) + ", so it cannot be reached");
            }
        }
        // The last loop below finds the branches of a fork by walking back over neighbouring rows
        // with the same time, which needs the lane in time order.
        if (!ordered)
            return;

        // A row is alive when a way leads from it to the last beat.
        std::vector<char> alive(rows.size(), 0);
        const std::vector<LaneIndex::Entry>& entries = index.Entries();
        // Goes from the latest time to the earliest, so the steps two units later already have
        // their answer. A step on the last beat is alive by itself; any other needs an alive step
        // one column to either side at the next beat.
        for (size_t k = entries.size(); k-- > 0;) {
            const LaneIndex::Entry& entry = entries[k];
            bool on = entry.time == last_;
            auto [b, e] = index.At(static_cast<int64_t>(entry.time) + 2);
            for (const LaneIndex::Entry* p = b; p != e && !on; ++p) {
                on = alive[p->row] &&
                     std::llabs(static_cast<int64_t>(p->column) - entry.column) == 1;
            }
            alive[entry.row] = on;
        }
        // CheckLane returns early on an empty lane, so row 0 exists here. If it is dead the lane
        // has no way through, and the order of the branches no longer matters.
        if (!alive[0]) {
            Add(lane, -1, "there is no way from the first step to the last beat");
            return;
        }
        for (int i = 1; i < count; ++i) {
            if (!alive[i])
                continue;
            // With (2, 10) listed before (4, 10), a dead (2, 10) and an alive (4, 10) give one
            // report, on (4, 10). Two alive branches may stand in either order.
            for (int j = i - 1; j >= 0 && rows[j].time == rows[i].time; --j) {
                if (!alive[j]) {
                    Add(lane, i,
                        "the way on " + Cell(rows[i]) + " is listed after the dead end " +
                            Cell(rows[j]) + "; a fork lists its way on first");
                    break;
                }
            }
        }
    }

    // Takes the range over all lanes together, so one lane may stay narrow if another reaches the
    // edge. With limits of -5 and 5 and steps from -4 to 6, only -5 is reported here; column 6 was
    // already reported by CheckLane.
    void CheckColumns() {
        bool any = false;
        int32_t lo = 0;
        int32_t hi = 0;
        for (const ChartLaneRows& rows : chart_.lanes) {
            for (const ChartRow& row : rows) {
                // The first row sets both ends, as starting from 0 would count column 0 as used.
                lo = any ? std::min(lo, row.column) : row.column;
                hi = any ? std::max(hi, row.column) : row.column;
                any = true;
            }
        }
        if (!any)
            return;
        if (lo > size_.minColumn) {
            Add(-1, -1,
                "column " + std::to_string(size_.minColumn) +
                    " is never used; the lanes must reach from " + std::to_string(size_.minColumn) +
                    " to " + std::to_string(size_.maxColumn));
        }
        if (hi < size_.maxColumn) {
            Add(-1, -1,
                "column " + std::to_string(size_.maxColumn) +
                    " is never used; the lanes must reach from " + std::to_string(size_.minColumn) +
                    " to " + std::to_string(size_.maxColumn));
        }
    }

    // The single step of `lane` at `time`, or -1 (reported) when there is none or a fork.
    int SingleRow(int lane, int64_t time, const std::string& why) {
        const int n = index_[lane].Count(time);
        if (n == 1)
            return index_[lane].First(time);
        if (n == 0) {
            Add(lane, -1, "no row at time " + std::to_string(time) + ", " + why);
        } else {
            Add(lane, index_[lane].First(time),
                std::to_string(n) + " rows at time " + std::to_string(time) + ", " + why);
        }
        return -1;
    }

    void CheckNormalFork() {
        const ChartLaneRows& normal = Rows(kLaneNormal);
        const ChartLaneRows& easy = Rows(kLaneEasy);
        // Comes before the test for empty lanes because it concerns Easy alone.
        if (easy.size() >= 2 && easy[1] != ChartRow{1, 2}) {
            Add(kLaneEasy, 1,
                "is " + Cell(easy[1]) +
                    ", but the first hop always goes one column right, to (1, 2)");
        }
        if (normal.empty() || easy.empty())
            return;
        const ChartRow n0 = normal[0];
        if (n0.time > kLatestNormalStart) {
            Add(kLaneNormal, 0,
                "starts at time " + std::to_string(n0.time) +
                    "; Normal must start by time 23 to be in view from the start");
        }
        const std::string why = "where Normal branches off at time " + std::to_string(n0.time);
        // Both steps are looked up before either result is tested, so two problems around the fork
        // are reported together.
        const int p = SingleRow(kLaneEasy, static_cast<int64_t>(n0.time) - 2, why);
        const int e = SingleRow(kLaneEasy, n0.time, why);
        if (p < 0 || e < 0)
            return;
        // If Normal starts at time 10 and Easy stands in column 4 at time 8, Normal must start in
        // column 3 or 5, whichever Easy does not take at time 10.
        if (std::llabs(static_cast<int64_t>(n0.column) - easy[p].column) != 1) {
            Add(kLaneNormal, 0,
                Cell(n0) + " is not one column from Easy's " + Cell(easy[p]) +
                    "; Normal must begin as a fork off Easy");
            return;
        }
        if (easy[e].column == n0.column) {
            Add(kLaneNormal, 0, Cell(n0) + " lies on Easy's own step; a fork needs two steps");
            return;
        }
        // Looked up without a report: when Normal starts at time 2 there is no Easy step at time
        // -2, and the direction test is skipped.
        const int b = index_[kLaneEasy].First(static_cast<int64_t>(n0.time) - 4);
        if (b >= 0 && Turn(easy[b], easy[p], easy[e])) {
            Add(kLaneEasy, p,
                "Easy turns at " + Cell(easy[p]) +
                    ", so Normal's first step is the way straight on; Easy must go "
                    "straight where Normal branches off");
        }
    }

    void CheckHardFork() {
        const ChartLaneRows& normal = Rows(kLaneNormal);
        const ChartLaneRows& hard = Rows(kLaneHard);
        if (normal.empty() || hard.empty())
            return;
        const ChartRow h0 = hard[0];
        // Without this, a Hard lane starting too early would be reported as missing Normal steps
        // instead of by its real cause.
        if (h0.time <= normal[0].time) {
            Add(kLaneHard, 0,
                "starts at time " + std::to_string(h0.time) + ", not after Normal's start");
            return;
        }
        const std::string why = "where Hard branches off at time " + std::to_string(h0.time) +
                                "; the Normal steps around that fork must be single";
        // The step two hops back gives the direction in which Normal arrives at the fork. Since it
        // must exist, Hard can start no sooner than 4 after Normal's first step.
        const int b = SingleRow(kLaneNormal, static_cast<int64_t>(h0.time) - 4, why);
        const int p = SingleRow(kLaneNormal, static_cast<int64_t>(h0.time) - 2, why);
        const int q = SingleRow(kLaneNormal, h0.time, why);
        if (b < 0 || p < 0 || q < 0)
            return;
        if (std::llabs(static_cast<int64_t>(h0.column) - normal[p].column) != 1) {
            Add(kLaneHard, 0,
                Cell(h0) + " is not one column from Normal's " + Cell(normal[p]) +
                    "; Hard must begin as a fork off Normal");
            return;
        }
        if (normal[q].column == h0.column) {
            Add(kLaneHard, 0, Cell(h0) + " lies on Normal's own step; a fork needs two steps");
            return;
        }
        // With Normal going from column 2 to 3 before the fork, Hard starting in column 4 lies
        // straight on and in column 2 is a turn. The stage's setting decides which of the two is
        // wanted.
        const bool straight = !Turn(normal[b], normal[p], h0);
        if (straight != size_.hardStraight) {
            Add(kLaneHard, 0,
                Cell(h0) +
                    (straight ? " is the way straight on from Normal's "
                              : " needs a turn from Normal's ") +
                    Cell(normal[p]) +
                    (size_.hardStraight ? "; in this stage Hard lies straight ahead"
                                        : "; in this stage Hard is the turn"));
        }
    }

    // Steps of the lane being left and of the lane branching off are both in view from
    // the fork until the revealed steps have been passed.
    void CheckOverlap(int lower, int upper) {
        const ChartLaneRows& rows = Rows(upper);
        if (rows.empty())
            return;
        const int64_t from = rows[0].time;
        // Both ends count: an upper lane starting at time 40 is compared from 40 to 64. The sum is
        // in 64 bits, so a very late start cannot overflow it.
        const int64_t to = from + kRevealAhead;
        for (size_t i = 0; i < rows.size(); ++i) {
            const ChartRow& row = rows[i];
            // Skips the row instead of ending the loop, as a lane out of order may return to the
            // window later.
            if (row.time < from || row.time > to)
                continue;
            if (index_[lower].Has(row.time, row.column)) {
                Add(upper, static_cast<int>(i),
                    Cell(row) + " lies on a step of " + ChartLaneName(lower) +
                        " while both lanes are in view");
            }
        }
    }

    int stage_;
    const Chart& chart_;
    const ChartSize& size_;
    int64_t last_;
    LaneIndex index_[kLaneCount];
    std::vector<ChartViolation> violations_;
};

}  // namespace

// The row is shown only along with a lane and counts from 0. A violation of the whole chart reads
// "stage 3: " and then the text.
std::string ChartViolation::ToString() const {
    std::string out = "stage " + std::to_string(stage);
    if (lane >= 0)
        out += std::string(" lane ") + ChartLaneName(lane);
    if (lane >= 0 && row >= 0)
        out += " row " + std::to_string(row);
    out += ": ";
    out += text;
    return out;
}

// The Checker lasts only for this call, so the chart need not outlive it. An empty result means
// that no check found anything to report.
std::vector<ChartViolation> CheckChart(int stage, const Chart& chart) {
    return Checker(stage, chart).Run();
}
