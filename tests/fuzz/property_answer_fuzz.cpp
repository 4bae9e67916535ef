// The property check's answer from the maker's server: the stone odds and the
// pacing of interstitials and rewards.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/DataMng.h"
#include "data/property_check.h"
#include "fuzz/fuzz_support.h"
#include "platform/system/log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::SetStderrLevel(engine::LogLevel::Error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body = fuzz::AsText(data, size);

    // The values a check starts from; an answer replaces them in order and stops at
    // the first member it cannot use.
    DataMng::stoneRate = {-7, -7, -7};
    PropertyCheck::ResetValues();
    const int applied = PropertyCheck::ApplyAnswer(body);
    FUZZ_CHECK(applied >= 0 && applied <= 5);
    for (int lane = applied; lane < 3; ++lane) {
        FUZZ_CHECK(DataMng::stoneRate[static_cast<size_t>(lane)] == -7);
    }
    if (applied < 4) {
        FUZZ_CHECK(PropertyCheck::instWaitCnt == PropertyCheck::kDefaultInstWaitCnt);
    }
    if (applied < 5) {
        FUZZ_CHECK(PropertyCheck::rewardStone == PropertyCheck::kDefaultRewardStone);
    }

    // A member's integer text: what it reads is what the digits say.
    if (const auto value = PropertyCheck::ParseInteger(body)) {
        FUZZ_CHECK(PropertyCheck::ParseInteger(std::to_string(*value)) == value);
        FUZZ_CHECK(body.find_first_not_of("+-0123456789") == std::string_view::npos);
    }
    return 0;
}
