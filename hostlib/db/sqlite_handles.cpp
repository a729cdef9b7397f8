// The SQLite handles of SOCI's SQLite backend objects.
#include "hostlib/db/sqlite_handles.h"

#include "hostlib/db/soci_headers.h"
#include "soci/sqlite3/soci-sqlite3.h"

namespace kolvane {

// Both functions reach SOCI's backend object by an unchecked static_cast, so the session or
// statement passed must be a SQLite one; the handle returned still belongs to SOCI.
sqlite3_stmt* SqliteStatementOf(soci::statement& statement) {
    auto* backend = static_cast<soci::sqlite3_statement_backend*>(statement.get_backend());
    return reinterpret_cast<sqlite3_stmt*>(backend->stmt_);
}

sqlite3* SqliteConnectionOf(soci::session& session) {
    auto* backend = static_cast<soci::sqlite3_session_backend*>(session.get_backend());
    return reinterpret_cast<sqlite3*>(backend->conn_);
}

}  // namespace kolvane
