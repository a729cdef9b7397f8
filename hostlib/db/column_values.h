// Result values as Variants of their columns' kinds: integer → Integer, bigint → Int64,
// real → Double, date/time → Date, text → UnicodeString, blob → narrow bytes, NULL → Null.
#pragma once

#include <cstddef>

#include "engine/variant.h"
#include "hostlib/db/soci_headers.h"
#include "soci/sqlite3/soci-sqlite3.h"

namespace kolvane {

class KConnection;

// Column [index] of [row]; [sqlite] is the SQLite statement standing on that row, or nullptr
// for the other backends.
Variant ColumnValue(const soci::row& row, std::size_t index, sqlite_api::sqlite3_stmt* sqlite);

// The native SQLite statement of [statement] when [connection] is a SQLite one, else nullptr.
// SOCI's SQLite backend fetches one row at a time into a row binding, so the statement stands
// on the row just fetched.
sqlite_api::sqlite3_stmt* SqliteStatement(const KConnection& connection,
                                          soci::statement& statement);

}  // namespace kolvane
