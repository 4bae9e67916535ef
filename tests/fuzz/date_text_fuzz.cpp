// Dates kept as text in the settings store (the free-reward date), read back with
// the device's locale. The input is "LOCALE\nTEXT".
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/date_text.h"
#include "fuzz/fuzz_support.h"

namespace {

void CheckParse(std::string_view text, std::string_view locale) {
    const auto date = DateText::Parse(text, locale);
    if (!date) {
        return;
    }
    FUZZ_CHECK(date->ok());
    // The locale's own writing of that date reads back as the same date.
    FUZZ_CHECK(DateText::Parse(DateText::Format(*date, locale), locale) == date);
    const std::chrono::year_month_day before = DateText::DayBefore(*date);
    FUZZ_CHECK(before.ok());
    FUZZ_CHECK(std::chrono::sys_days(before) + std::chrono::days(1) ==
               std::chrono::sys_days(*date));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = fuzz::AsText(data, size);
    const size_t newline = input.find('\n');
    const std::string_view locale = input.substr(0, newline);
    const std::string_view text =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    CheckParse(text, locale);
    for (const std::string_view known : {"ja-JP", "en_US.UTF-8", "en-GB", "de", "ko-KR", "xx"}) {
        CheckParse(text, known);
        CheckParse(input, known);
    }
    return 0;
}
