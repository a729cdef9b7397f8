// Reading SQLite's count of a statement's recompilations.
#include "hostlib/db/sqlite_recompiles.h"

#include "hostlib/db/db_connection.h"
#include "hostlib/global/sqlite_library.h"

namespace kolvane {

namespace {

int RecompileCount(sqlite_api::sqlite3_stmt* statement) {
    return Sqlite().stmt_status(reinterpret_cast<sqlite3_stmt*>(statement),
                                SQLITE_STMTSTATUS_REPREPARE, 0);
}

}  // namespace

SqliteRecompiles::SqliteRecompiles(const KConnection& connection, soci::statement& statement) {
    if (connection.BackendName() != "sqlite3") return;
    statement_ = static_cast<soci::sqlite3_statement_backend*>(statement.get_backend())->stmt_;
    count_ = RecompileCount(statement_);
}

bool SqliteRecompiles::Happened() const {
    return statement_ != nullptr && RecompileCount(statement_) != count_;
}

bool SqliteRecompiles::ReadOnly() const {
    return statement_ != nullptr &&
           Sqlite().stmt_readonly(reinterpret_cast<sqlite3_stmt*>(statement_)) != 0;
}

}  // namespace kolvane
