#pragma once

#include <string>
#include <vector>

namespace srv::points {

// `tarnhill-points admin [--db URL] TOPIC ACTION ...`: the operator's view of
// apps, missions and players. Answers on stdout, complaints on stderr; returns
// the exit code.
int PointAdminMain(const std::vector<std::string>& args);

}  // namespace srv::points
