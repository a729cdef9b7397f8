// The SQLite handles inside SOCI's SQLite backend, typed as SQLite's own API takes them (SOCI's
// header declares SQLite's types in a namespace of its own), for the work done with SQLite
// directly: binding and stepping kept statements, reading results, interrupting on a stop.
#pragma once

struct sqlite3;
struct sqlite3_stmt;

namespace soci {
class session;
class statement;
}  // namespace soci

namespace kolvane {

// The SQLite statement behind [statement], a statement of a SQLite session (prepared).
sqlite3_stmt* SqliteStatementOf(soci::statement& statement);

// The SQLite connection behind [session], a connected SQLite session.
sqlite3* SqliteConnectionOf(soci::session& session);

}  // namespace kolvane
