#pragma once

#include <memory>
#include <string>

#include "server/store.h"

namespace srv {

// Connects to PostgreSQL with a libpq connection address, applies the migrations
// (under an advisory lock, so instances starting together take turns) and returns
// a store with up to `connections` pooled connections.
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, size_t connections);

}  // namespace srv
