// Reading SQLite's count of a statement's recompilations.
#include "hostlib/db/sqlite_recompiles.h"

#include <sqlite3.h>

#include "hostlib/db/db_connection.h"
#include "hostlib/db/sqlite_handles.h"
#include "hostlib/global/sqlite_library.h"

namespace kolvane {

namespace {

// Compares SQLite's recompile counter now with its value at construction, so the object is made
// before the run and asked after it. On other backends the statement pointer stays null and both
// questions answer false.
int RecompileCount(sqlite3_stmt* statement) {
    // The final 0 leaves the counter unreset, so later readings stay comparable.
    return Sqlite().stmt_status(statement, SQLITE_STMTSTATUS_REPREPARE, 0);
}

}  // namespace

SqliteRecompiles::SqliteRecompiles(const KConnection& connection, soci::statement& statement) {
    if (connection.BackendName() != "sqlite3") return;
    statement_ = SqliteStatementOf(statement);
    count_ = RecompileCount(statement_);
}

bool SqliteRecompiles::Happened() const {
    return statement_ != nullptr && RecompileCount(statement_) != count_;
}

bool SqliteRecompiles::ReadOnly() const {
    return statement_ != nullptr &&
           Sqlite().stmt_readonly(statement_) != 0;
}

}  // namespace kolvane
