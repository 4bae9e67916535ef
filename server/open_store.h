#pragma once

#include <memory>

#include "server/db_url.h"
#include "server/store.h"

namespace srv {

// The back end that the address names, migrated and ready. Throws StoreError.
std::unique_ptr<Store> OpenStore(const DbUrl& url, size_t connections);

}  // namespace srv
