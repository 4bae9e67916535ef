/*
 * Drives the chart text parser and formatter with small texts held in memory, so that no chart
 * file on disk is needed. A parse yields either a chart or an error with its line, and the tests
 * check which one came back before reading further. Beyond plain reading they cover a round trip
 * through the formatter, texts that must be refused, a file that cannot be opened, and stage file
 * names.
 */
#include <gtest/gtest.h>

#include "chart_test_support.h"
#include "play/ChartFile.h"

namespace {

// Mixes both kinds of line ending, a tab, stray spaces and a blank line, and ends with the two
// limits of a 32-bit value.
const char* kSmall =
    "# a comment line\r\n"
    "Bar 2   # trailing comment\r\n"
    "\n"
    "Easy\n"
    "0 0\n"
    "  1\t2  \n"
    "Normal\n"
    "-3 10\n"
    "Hard\n"
    "2147483647 -2147483648\n";

TEST(ChartFile, ReadsRowsInOrderWithTheirLines) {
    const ChartParseResult parsed = ParseChartText(kSmall);
    ASSERT_TRUE(parsed.chart) << parsed.error;
    const Chart& chart = *parsed.chart;
    EXPECT_EQ(chart.Bar, 2);
    EXPECT_EQ(chart.Easy(), (ChartLaneRows{{0, 0}, {1, 2}}));
    EXPECT_EQ(chart.Normal(), (ChartLaneRows{{-3, 10}}));
    // The lowest int is written as a subtraction because 2147483648 alone does not fit an int, and
    // a wider type would not be accepted inside the braces.
    EXPECT_EQ(chart.Hard(), (ChartLaneRows{{2147483647, -2147483647 - 1}}));
    EXPECT_EQ(chart.LineOf(kLaneEasy, 1), 6);
    EXPECT_EQ(chart.LineOf(kLaneHard, 0), 10);
    EXPECT_EQ(chart.LineOf(kLaneHard, 1), 0);
}

TEST(ChartFile, FormatReadsBackTheSameChart) {
    Chart chart;
    chart.Bar = 3;
    chart.lanes[kLaneEasy] = {{0, 0}, {1, 2}, {2, 4}, {1, 6}, {0, 8}, {1, 10}, {2, 22}};
    chart.lanes[kLaneNormal] = {{3, 10}, {1, 10}, {4, 12}};
    chart.lanes[kLaneHard] = {{-5, 20}};
    const std::string text = FormatChartText(chart, "first line\n\nthird line");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("# first line\n#\n# third line\n", 0), 0u) << text;
    // A bar is 8 half-beats, so the row at time 8 is the first of bar 2.
    EXPECT_NE(text.find("# bar 2\n0 8\n"), std::string::npos) << text;
    const ChartParseResult parsed = ParseChartText(text);
    ASSERT_TRUE(parsed.chart) << parsed.error;
    EXPECT_EQ(parsed.chart->Bar, chart.Bar);
    // Normal's two rows at time 10 must keep their order, column 3 before column 1.
    EXPECT_EQ(parsed.chart->lanes, chart.lanes);
}

TEST(ChartFile, ReportsSyntaxErrorsWithTheirLine) {
    struct Case {
        const char* text;
        int line;
        const char* error;
    };
    const Case cases[] = {
        {"", 0, "no \"Bar\" line"},
        {"# only a comment\n", 0, "no \"Bar\" line"},
        {"Easy\n0 0\n", 1, "must begin with \"Bar"},
        {"Bar x\n", 1, "positive whole number"},
        {"Bar 0\n", 1, "positive whole number"},
        {"Bar 2\n0 0\n", 2, "before the first lane"},
        {"Bar 2\nNormal\n", 2, "out of order"},
        {"Bar 2\nEasy\nEasy\n", 3, "out of order"},
        {"Bar 2\nEasy\nSteep\n", 3, "unknown word \"Steep\""},
        {"Bar 2\nEasy\n0 0 0\n", 3, "too many values"},
        {"Bar 2\nEasy\n0 two\n", 3, "two whole numbers"},
        {"Bar 2\nEasy\n0 2147483648\n", 3, "within 32 bits"},
        {"Bar 2\nEasy\n0 +2\n", 3, "two whole numbers"},
        {"Bar 2\nEasy\nBar 3\n", 3, "Bar is given twice"},
        {"Bar 2\nEasy\n0 0\nNormal\n3 10\n", 5, "lane Hard is missing"},
    };
    for (const Case& c : cases) {
        const ChartParseResult parsed = ParseChartText(c.text);
        EXPECT_FALSE(parsed.chart) << c.text;
        EXPECT_EQ(parsed.line, c.line) << c.text;
        EXPECT_NE(parsed.error.find(c.error), std::string::npos)
            << c.text << " -> " << parsed.error;
    }
}

TEST(ChartFile, MissingFileIsAnErrorNotACrash) {
    const ChartParseResult parsed = ReadChartFile("/nonexistent/charts/stage00.txt");
    EXPECT_FALSE(parsed.chart);
    EXPECT_EQ(parsed.line, 0);
    EXPECT_NE(parsed.error.find("cannot open"), std::string::npos);
}

TEST(ChartFile, FileNames) {
    EXPECT_EQ(ChartFileName(0), "stage00.txt");
    EXPECT_EQ(ChartFileName(7), "stage07.txt");
    EXPECT_EQ(ChartFileName(10), "stage10.txt");
}

}  // namespace
