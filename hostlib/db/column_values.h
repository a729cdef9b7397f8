// Result values as Variants of their columns' kinds: integer → Integer, bigint → Int64,
// real → Double, date/time → Date, text → UnicodeString, blob → narrow bytes, NULL → Null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/variant.h"
#include "hostlib/db/soci_headers.h"

struct sqlite3_stmt;

namespace kolvane {

class KConnection;

// How a column's values come from SOCI.
enum class ColumnForm : std::uint8_t {
    kDescribed,  // as SOCI describes the column
    kByteaText,  // PostgreSQL bytea in the server's text form of the bytes
    kBytes,      // bytes that SOCI describes as text (a MySQL blob or binary column)
    kNoValue,    // a PostgreSQL void column, which SOCI reads as text: Null
};

// What a backend says about a result's columns beyond SOCI's description of them.
struct NativeColumns {
    // SQLite: the statement standing on the row just fetched (SOCI's SQLite backend fetches one
    // row at a time into a row binding); nullptr for the other backends.
    sqlite3_stmt* sqlite = nullptr;
    // PostgreSQL and MySQL: the form of each column (empty: every column as described).
    std::vector<ColumnForm> forms;
    // PostgreSQL: the statement, whose bytea values are decoded from libpq's result.
    soci::statement* postgresql = nullptr;
};

// The native description of [statement]'s result (one that has run) on [connection].
NativeColumns DescribeNativeColumns(const KConnection& connection, soci::statement& statement,
                                    std::size_t columns);

// Column [index] of [row] as a Variant of the column's kind.
Variant ColumnValue(const soci::row& row, std::size_t index, const NativeColumns& native);

// Whether column [index] holds bytes (a blob or a bytea) rather than text.
bool IsBinaryColumn(const soci::row& row, std::size_t index, const NativeColumns& native);

}  // namespace kolvane
