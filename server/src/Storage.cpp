/*
 * Whatever isConnInfo does not recognise falls through to SqliteStorage, whose open then reports
 * any failure.
 */
#include "Storage.h"

#include "PgStorage.h"
#include "SqliteStorage.h"

namespace vs {

std::unique_ptr<Storage> openStorage(const std::string& db, std::string& error) {
    if (PgStorage::isConnInfo(db)) return PgStorage::open(db, error);
    return SqliteStorage::open(db, error);
}

}  // namespace vs
