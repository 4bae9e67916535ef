/*
 * Converts between chart text and the Chart structure. ReadChartFile loads the bytes and passes
 * them to ParseChartText, which goes line by line, strips comments, splits words and adds rows to
 * the lane opened by the latest header. The first bad line ends the parse through Fail, so a
 * result carries either a complete chart or an error. FormatChartText writes the same syntax, with
 * its extra marks as comments the parser drops.
 */
#include "play/ChartFile.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

std::string_view Trim(std::string_view s) {
    // '\r' has to count as blank: files are read in binary mode, so a line ending in "\r\n" still
    // carries it, and ParseInt would reject "10\r".
    const char* blanks = " \t\r\f\v";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

// Splits at blanks; returns false when there are more than `max` words.
bool SplitWords(std::string_view s, std::string_view* words, int max, int& count) {
    count = 0;
    size_t pos = 0;
    while (pos < s.size()) {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
        if (pos >= s.size())
            break;
        size_t end = pos;
        while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
        // Tested only once another word has been found, so blanks after the last allowed word do
        // no harm.
        if (count == max)
            return false;
        words[count++] = s.substr(pos, end - pos);
        pos = end;
    }
    return true;
}

bool ParseInt(std::string_view word, int32_t& value) {
    const char* begin = word.data();
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // Requiring ptr == end refuses a number with a tail, such as "12x"; a value beyond 32 bits
    // comes back as an error in ec.
    return ec == std::errc() && ptr == end;
}

int LaneFromName(std::string_view word) {
    for (int lane = 0; lane < kLaneCount; ++lane) {
        if (word == ChartLaneName(lane))
            return lane;
    }
    return -1;
}

// Leaves chart unset, which is how a caller tells failure from success.
ChartParseResult Fail(int line, std::string text) {
    ChartParseResult result;
    result.error = std::move(text);
    result.line = line;
    return result;
}

}  // namespace

const char* ChartLaneName(int lane) {
    switch (lane) {
        case kLaneEasy:
            return "Easy";
        case kLaneNormal:
            return "Normal";
        case kLaneHard:
            return "Hard";
    }
    return "?";
}

int Chart::LineOf(int lane, int row) const {
    if (lane < 0 || lane >= kLaneCount || row < 0)
        return 0;
    const std::vector<int>& l = lines[lane];
    // A chart built in memory has empty lines, so any row falls through to 0 here.
    return row < static_cast<int>(l.size()) ? l[row] : 0;
}

ChartParseResult ParseChartText(std::string_view text) {
    Chart chart;
    bool haveBar = false;
    int lane = -1;  // the lane whose rows are being read
    int lineNo = 0;
    int lastWritten = 0;  // the last line that was not blank or a comment
    size_t pos = 0;
    // With <=, empty text still gets one pass, and text ending in '\n' gets a last empty line that
    // is skipped. When no newline is left, end is text.size(), so pos becomes size + 1 and the
    // loop stops.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        const size_t hash = line.find('#');
        if (hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty())
            continue;
        // Kept so that a missing lane is reported at the last line with content, not at trailing
        // blanks or comments.
        lastWritten = lineNo;
        std::string_view words[3];
        int count = 0;
        if (!SplitWords(line, words, 3, count) || count > 2) {
            return Fail(lineNo, "too many values on the line; a row is \"column time\"");
        }
        if (!haveBar) {
            int32_t bar = 0;
            if (count != 2 || words[0] != "Bar") {
                return Fail(lineNo, "the chart must begin with \"Bar <bars>\"");
            }
            if (!ParseInt(words[1], bar) || bar <= 0) {
                return Fail(lineNo, "Bar must be a positive whole number");
            }
            chart.Bar = bar;
            haveBar = true;
            continue;
        }
        if (count == 1) {
            const int named = LaneFromName(words[0]);
            if (named < 0) {
                return Fail(lineNo, "unknown word \"" + std::string(words[0]) +
                                        "\"; expected Easy, Normal or Hard");
            }
            // Since lane starts at -1, only Easy (0) can come first. After that each header must
            // be exactly one higher, which rules out repeats, skips and wrong order in one test.
            if (named != lane + 1) {
                return Fail(lineNo,
                            std::string("lane ") + ChartLaneName(named) +
                                " out of order; lanes come as Easy, Normal, Hard, once each");
            }
            lane = named;
            continue;
        }
        // Comes before the lane and number checks so that a second "Bar 33" gets its own message.
        if (words[0] == "Bar")
            return Fail(lineNo, "Bar is given twice");
        if (lane < 0)
            return Fail(lineNo, "a row before the first lane header");
        ChartRow row;
        if (!ParseInt(words[0], row.column) || !ParseInt(words[1], row.time)) {
            return Fail(lineNo, "a row must be two whole numbers \"column time\" within 32 bits");
        }
        chart.lanes[lane].push_back(row);
        // Pushed together with the row: LineOf relies on both vectors having the same indices.
        chart.lines[lane].push_back(lineNo);
    }
    if (!haveBar)
        return Fail(0, "the chart is empty: no \"Bar\" line");
    // Headers can't be skipped, so having reached Hard proves all three were present. Otherwise
    // lane + 1 is the first one missing, Easy when lane is still -1.
    if (lane != kLaneHard) {
        return Fail(lastWritten, std::string("lane ") + ChartLaneName(lane + 1) + " is missing");
    }
    ChartParseResult result;
    result.chart = std::move(chart);
    return result;
}

ChartParseResult ReadChartFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Fail(0, "cannot open the file");
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // An empty file sets the fail state on buffer, not on in, so it goes on to the parser and is
    // reported as having no "Bar" line.
    if (in.bad())
        return Fail(0, "cannot read the file");
    return ParseChartText(buffer.str());
}

std::string FormatChartText(const Chart& chart, std::string_view header) {
    std::string out;
    size_t pos = 0;
    // Stops at the end of header, so a trailing newline adds no extra "#" line.
    while (pos < header.size()) {
        size_t end = header.find('\n', pos);
        if (end == std::string_view::npos)
            end = header.size();
        const std::string_view line = header.substr(pos, end - pos);
        out += line.empty() ? "#" : "# ";
        out += line;
        out += '\n';
        pos = end + 1;
    }
    if (!header.empty())
        out += '\n';
    out += "Bar " + std::to_string(chart.Bar) + "\n";
    for (int lane = 0; lane < kLaneCount; ++lane) {
        out += "\n";
        out += ChartLaneName(lane);
        out += '\n';
        int64_t nextBar = -1;  // bar whose start was last marked
        for (const ChartRow& row : chart.lanes[lane]) {
            // Time 30 gives 30 / 8 = 3, written as "# bar 4". A negative time gives -1, which
            // never exceeds nextBar and so gets no mark.
            const int64_t bar = row.time >= 0 ? row.time / 8 : -1;
            // Only a later bar is marked, so rows that step back in time don't repeat a mark, and
            // a bar without rows gets none.
            if (bar > nextBar) {
                nextBar = bar;
                out += "# bar " + std::to_string(bar + 1) + "\n";
            }
            out += std::to_string(row.column) + ' ' + std::to_string(row.time) + '\n';
        }
    }
    return out;
}

std::string ChartFileName(int stage) {
    std::string name = "stage";
    // Pads single digits only: 7 gives "stage07.txt", 10 gives "stage10.txt".
    if (stage >= 0 && stage < 10)
        name += '0';
    name += std::to_string(stage);
    name += ".txt";
    return name;
}
