#pragma once

#include <memory>
#include <string>

#include "server/store.h"

namespace srv {

// Opens (and creates) the SQLite database at `path` in WAL mode, applies the
// migrations and returns a store whose connections are pooled for up to
// `connections` request threads.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, size_t connections);

}  // namespace srv
