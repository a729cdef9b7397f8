// Watches one run of a SQLite statement: whether SQLite compiled it again during the run (the
// schema changed since it was prepared, so a description of its result taken before the run
// may be out of date), and whether it changes nothing in the database (so it may run again).
#pragma once

#include "hostlib/db/soci_headers.h"

struct sqlite3_stmt;

namespace kolvane {

class KConnection;

class SqliteRecompiles {
  public:
    // Notes how often [statement] (bound, not yet run) was compiled so far; nothing on the
    // other backends.
    SqliteRecompiles(const KConnection& connection, soci::statement& statement);

    // Whether SQLite compiled the statement again since the constructor (false on the other
    // backends).
    bool Happened() const;
    // Whether the statement writes nothing to the database (false on the other backends).
    bool ReadOnly() const;

  private:
    sqlite3_stmt* statement_ = nullptr;
    int count_ = 0;
};

}  // namespace kolvane
