#pragma once

#include <vector>

#include "server/schema.h"

namespace srv::points {

// The point service's tables, step by step; recorded in their own version
// table so that they can live in the same database as the maker's server.
const std::vector<Migration>& PointMigrations(SqlDialect dialect);

inline constexpr const char* kPointVersionTable = "points_schema_version";
// The advisory lock PostgreSQL instances take while migrating.
inline constexpr long long kPointMigrationLock = 7301209;

}  // namespace srv::points
