// Dates kept in the settings store as text ("recRewardPlayTime"): a date at
// midnight in the general date-and-time format of the device's locale, read back
// with the same locale. Only the date carries meaning; the time is always 0:00.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace DateText {

// `locale` is a language tag as the device reports it: "ja-JP", "en_US",
// "en_US.UTF-8" or a bare language ("ja"). Unknown locales use a neutral
// month/day/year format with a 24-hour clock.
std::string Format(std::chrono::year_month_day date, std::string_view locale);

// The date of a text written by Format with the same locale; nothing when the
// text does not follow that locale's format or names no real date.
std::optional<std::chrono::year_month_day> Parse(std::string_view text, std::string_view locale);

// The day before `date`.
std::chrono::year_month_day DayBefore(std::chrono::year_month_day date);

}  // namespace DateText
