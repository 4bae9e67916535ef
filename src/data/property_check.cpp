/*
 * Reads the server's tuning answer into DataMng::stoneRate and two static values, and builds the
 * address the answer comes from. ApplyAnswer takes the members in a fixed order through
 * MemberInteger, which passes quoted values on to ParseInteger. Each value is stored as soon as it
 * is read, so an answer that breaks off leaves new values next to earlier ones. ResetValues puts
 * back the two statics but not the stone odds.
 */
#include "data/property_check.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "data/DataMng.h"
#include "platform/system/config.h"
#include "platform/system/log.h"

namespace {

// Gives one empty result for a missing member, a wrong type and an out-of-range number, so the
// caller needs a single test.
std::optional<int> MemberInteger(const nlohmann::json& answer, const std::string& name) {
    const auto member = answer.find(name);
    if (member == answer.end()) {
        return std::nullopt;
    }
    if (member->is_string()) {
        return PropertyCheck::ParseInteger(member->get_ref<const std::string&>());
    }
    if (member->is_number_integer()) {
        const auto value = member->get<long long>();
        // Compared at 64 bits first, so 3000000000 is refused instead of being cut down to some
        // other int.
        if (value >= INT32_MIN && value <= INT32_MAX) {
            return static_cast<int>(value);
        }
    }
    return std::nullopt;
}

}  // namespace

int PropertyCheck::instWaitCnt = PropertyCheck::kDefaultInstWaitCnt;
int PropertyCheck::rewardStone = PropertyCheck::kDefaultRewardStone;

void PropertyCheck::ResetValues() {
    instWaitCnt = kDefaultInstWaitCnt;
    rewardStone = kDefaultRewardStone;
}

std::optional<int> PropertyCheck::ParseInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // std::from_chars accepts a minus but no plus, so the plus is removed by hand; without
        // this test "+-5" would be read as -5.
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use: "12a" gives 12 with `end` at the "a".
    // Requiring `end` to be the end of the text refuses that, and `error` covers overflow and text
    // without digits.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

int PropertyCheck::ApplyAnswer(std::string_view body) {
    // With exceptions turned off, malformed text yields a discarded value, which is not an object
    // and so takes the same exit as a bare array or number.
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (!answer.is_object()) {
        engine::LogWarning("Error: property answer is not a JSON object");
        return 0;
    }
    int applied = 0;
    for (int lane = 0; lane < 3; ++lane) {
        const std::string name = "StoneRate" + std::to_string(lane);
        const auto rate = MemberInteger(answer, name);
        if (!rate) {
            engine::LogWarning("Error: property answer has no usable " + name);
            return applied;
        }
        // A step carries a stone when a draw in [0, rate) is 0: a rate of 0 or
        // below has no draw at all, so 1 (a stone on every step) is the
        // smallest the odds can sensibly be.
        int odds = *rate;
        if (odds < kMinStoneRate) {
            engine::LogWarning("Property: " + name + " " + std::to_string(odds) + " is below " +
                               std::to_string(kMinStoneRate) + "; using " +
                               std::to_string(kMinStoneRate));
            odds = kMinStoneRate;
        }
        DataMng::stoneRate[static_cast<std::size_t>(lane)] = odds;
        ++applied;
    }
    const auto waits = MemberInteger(answer, "InstWaitCnt");
    if (!waits) {
        engine::LogWarning("Error: property answer has no usable InstWaitCnt");
        return applied;
    }
    // A negative spacing would count past every interstitial; none skipped
    // is the closest the pacing can come to it.
    if (*waits < kMinInstWaitCnt) {
        engine::LogWarning("Property: InstWaitCnt " + std::to_string(*waits) + " is below " +
                           std::to_string(kMinInstWaitCnt) + "; using " +
                           std::to_string(kMinInstWaitCnt));
    }
    instWaitCnt = std::max(*waits, kMinInstWaitCnt);
    ++applied;
    const auto reward = MemberInteger(answer, "RewardCnt");
    if (!reward) {
        engine::LogWarning("Error: property answer has no usable RewardCnt");
        return applied;
    }
    rewardStone = *reward;
    // One line that says the server's tuning is in force (support reads it
    // when odds or pacing look wrong).
    engine::Log("Property: StoneRate " + std::to_string(DataMng::stoneRate[0]) + " " +
                std::to_string(DataMng::stoneRate[1]) + " " +
                std::to_string(DataMng::stoneRate[2]) + ", InstWaitCnt " +
                std::to_string(instWaitCnt) + ", RewardCnt " + std::to_string(*reward));
    // A complete answer returns 5: three odds, the spacing and this reward.
    return applied + 1;
}

std::string PropertyCheck::Url(std::string_view launcherUrl) {
    std::string url(launcherUrl);
    // An empty address gets no slash, so the result is then the bare path.
    if (!url.empty() && url.back() != '/') {
        url += '/';
    }
    url += kPath;
    return url;
}

std::string PropertyCheck::LauncherUrl() {
    return engine::Config::GetString("LauncherURL");
}
