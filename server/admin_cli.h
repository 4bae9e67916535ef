#pragma once

#include <string>
#include <vector>

namespace srv {

// `tarnhill-server admin --db URL TOPIC ACTION ...`: the operator's view of the data.
// Writes its answers to stdout and its complaints to stderr; returns the exit code.
int AdminMain(const std::vector<std::string>& args);

}  // namespace srv
