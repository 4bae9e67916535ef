#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/store.h"

namespace srv {

// The bodies the game's launcher and data manager parse. Every value is a JSON
// string, booleans are the words "True" and "False".
std::string CommonInfoBody(const std::vector<CommonInfoRecord>& rows);
std::string PropertyBody(const AppRecord& all, const std::optional<AppRecord>& app,
                         const std::vector<PlatformRecord>& platforms);
// "null" when there is no notice, as the launcher expects.
std::string NoticeBody(const std::vector<NoticeRecord>& notices);
std::string TuningBody(const std::map<std::string, int64_t>& values);

// The tuning values the property check hands out, with the game's own defaults and
// the smallest value that still makes sense (a stone rate of 0 would ask the game
// for a random number below 0).
struct TuningName {
    const char* name;
    int64_t defaultValue;
    int64_t minimum;
    const char* meaning;
};
const std::vector<TuningName>& TuningNames();
const TuningName* FindTuningName(const std::string& name);

// Checks the text of a common-info row: a model name, or "WIDTH,HEIGHT".
std::string CommonInfoProblem(const std::string& kind, const std::string& data);

}  // namespace srv
