// What the servers say about a result's columns that SOCI's description leaves out: PostgreSQL's
// bytea columns, which SOCI hands over in the server's text form of the bytes ("\x00ff41", or
// the older escape form), PostgreSQL's void columns, and MySQL's binary columns (blob, binary),
// which SOCI describes as text. Read from the server's own result description, never guessed from
// the values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/db/soci_headers.h"

namespace kolvane {

// The PostgreSQL column types that SOCI's description does not tell apart.
enum class PostgresqlColumn : std::uint8_t {
    kOther,
    kBytea,  // bytes, handed over in the server's text form
    kVoid,   // no value (a function such as pg_sleep), handed over as ""
};

// For each of the first [columns] columns of [statement]'s current result (a PostgreSQL
// statement that has run): its type where it is one of those.
std::vector<PostgresqlColumn> PostgresqlColumns(soci::statement& statement, std::size_t columns);

// The bytes of bytea column [column] of the row [statement] (a PostgreSQL statement) has just
// fetched, decoded straight from libpq's result: a large value is not copied in its text form
// (twice its size) first.
std::string PostgresqlByteaValue(soci::statement& statement, std::size_t column);

// For each of the first [columns] columns of [statement]'s current result (a MySQL statement
// that has run): whether the column holds bytes (a blob or binary column of the binary
// character set) rather than text.
std::vector<bool> MysqlBinaryColumns(soci::statement& statement, std::size_t columns);

// The bytes of bytea's text form: hex ("\x" then two hex digits a byte) or escape (backslash
// and three octal digits, "\\" for a backslash, other bytes as they are).
std::string DecodeBytea(std::string_view text);

// [bytes] in bytea's hex text form, which the server reads back as those bytes.
std::string EncodeBytea(std::string_view bytes);

}  // namespace kolvane
