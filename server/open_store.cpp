#include "server/open_store.h"

#include "server/pg_store.h"
#include "server/sqlite_store.h"

namespace srv {

std::unique_ptr<Store> OpenStore(const DbUrl& url, size_t connections) {
    if (url.kind == DbUrl::Kind::Postgres) {
        return OpenPostgresStore(url.target, connections);
    }
    return OpenSqliteStore(url.target, connections);
}

}  // namespace srv
