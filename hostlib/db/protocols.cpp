// The protocol-name table: every name a connection accepts, with its backend.
#include "hostlib/db/protocols.h"

#include <array>

#include "util/ascii_case.h"

namespace kolvane {

namespace {

// Resolves a protocol name by scanning a constant table for the first row whose whole name matches
// apart from ASCII case, so an unlisted name and a listed one with an empty backend look the same
// to the caller.
struct ProtocolRow {
    std::u16string_view name;
    const char* backend;  // "" when the platform has no backend for it
};

// The size must follow the rows: an extra row does not compile, while one row too few leaves a
// last entry whose backend is a null pointer, from which BackendForProtocol must not build a
// string.
constexpr std::array<ProtocolRow, 28> kProtocols = {{
    {u"ado", "odbc"},
    {u"ASA7", "odbc"},
    {u"ASA8", "odbc"},
    {u"ASA9", "odbc"},
    {u"firebird-1.0", "firebird"},
    {u"firebird-1.5", "firebird"},
    {u"firebird-2.0", "firebird"},
    {u"firebird-2.1", "firebird"},
    {u"firebirdd-1.5", "firebird"},
    {u"firebirdd-2.0", "firebird"},
    {u"firebirdd-2.1", "firebird"},
    {u"interbase-5", "firebird"},
    {u"interbase-6", "firebird"},
    {u"interbase-7", "firebird"},
    {u"mssql", "odbc"},
    {u"mysql", "mysql"},
    {u"mysql-4.1", "mysql"},
    {u"mysql-5", "mysql"},
    {u"mysqld-4.1", "mysql"},
    {u"mysqld-5", "mysql"},
    {u"oracle", ""},
    {u"oracle-9i", ""},
    {u"postgresql", "postgresql"},
    {u"postgresql-7", "postgresql"},
    {u"postgresql-8", "postgresql"},
    {u"sqlite", "sqlite3"},
    {u"sqlite-3", "sqlite3"},
    {u"sybase", "odbc"},
}};

}  // namespace

std::string BackendForProtocol(std::u16string_view protocol) {
    for (const ProtocolRow& row : kProtocols) {
        if (SameIgnoringAsciiCase(row.name, protocol)) return row.backend;
    }
    return "";
}

}  // namespace kolvane
