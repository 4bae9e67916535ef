#include "data/date_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

TEST(DateTextTest, FormatsMidnightInTheLocaleAndReadsItBack) {
    struct Case {
        std::string locale;
        year_month_day date;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"ja-JP", year{2026} / 3 / 4, "2026/03/04 0:00:00"},
        {"ja_JP.UTF-8", year{2025} / 12 / 31, "2025/12/31 0:00:00"},
        {"ja", year{2024} / 2 / 29, "2024/02/29 0:00:00"},
        {"en-US", year{2026} / 3 / 4, "3/4/2026 12:00:00 AM"},
        {"en_US", year{2025} / 12 / 31, "12/31/2025 12:00:00 AM"},
        {"en-GB", year{2026} / 3 / 4, "04/03/2026 00:00:00"},
        {"de-DE", year{2026} / 3 / 4, "04.03.2026 00:00:00"},
        // An unlisted locale falls back to a neutral format rather than failing.
        {"xx-YY", year{2026} / 3 / 4, "03/04/2026 00:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateText::Format(c.date, c.locale), c.text) << c.locale;
        const auto parsed = DateText::Parse(c.text, c.locale);
        ASSERT_TRUE(parsed.has_value()) << c.locale << " " << c.text;
        EXPECT_EQ(*parsed, c.date) << c.locale;
    }
}

TEST(DateTextTest, ParseTakesOnlyTheDateAndRejectsOtherFormats) {
    // Another time of day still gives the date.
    EXPECT_EQ(DateText::Parse("2026/03/04 13:45:10", "ja-JP"), year_month_day(year{2026} / 3 / 4));
    EXPECT_EQ(DateText::Parse("3/4/2026 7:05:00 PM", "en-US"), year_month_day(year{2026} / 3 / 4));

    const std::vector<std::pair<std::string, std::string>> rejected = {
        {"2026/03/04 0:00:00", "en-US"},  // a Japanese text read as US English
        {"3/4/2026 12:00:00 AM", "ja-JP"},     {"2026/02/30 0:00:00", "ja-JP"},  // no such day
        {"2026/13/01 0:00:00", "ja-JP"},       {"2026/03/04", "ja-JP"},          // time missing
        {"2026/03/04 0:00:00 extra", "ja-JP"}, {"", "en-US"},
        {"13/4/2026 12:00:00 AM", "en-US"},    {"3/4/2026 13:00:00 AM", "en-US"},
    };
    for (const auto& [text, locale] : rejected) {
        EXPECT_FALSE(DateText::Parse(text, locale).has_value()) << locale << " " << text;
    }
}

TEST(DateTextTest, DayBeforeCrossesMonthsYearsAndLeapDays) {
    EXPECT_EQ(DateText::DayBefore(year{2026} / 1 / 1), year_month_day(year{2025} / 12 / 31));
    EXPECT_EQ(DateText::DayBefore(year{2024} / 3 / 1), year_month_day(year{2024} / 2 / 29));
    EXPECT_EQ(DateText::DayBefore(year{2026} / 3 / 10), year_month_day(year{2026} / 3 / 9));
}

}  // namespace
