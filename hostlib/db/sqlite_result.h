// Reading a SQLite query's whole result straight from SQLite's statement: the columns described
// by their declared kinds, each value read where SQLite holds it. SOCI's row would copy every
// value twice more (into its own buffer, then into the row), which for a large blob means
// several times its size in memory at once, and costs more than SQLite's own work per row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/variant.h"
#include "hostlib/db/query_params.h"

namespace kolvane {

struct PreparedStatement;

// The result read from a statement: column names, which columns hold bytes, and the records in
// the order SQLite gave them.
struct SqliteResult {
    std::vector<std::u16string> names;
    std::vector<bool> binary;
    std::vector<std::vector<Variant>> records;
    // Whether the statement writes nothing to the database (so it may run again).
    bool readOnly = false;
};

// Runs [prepared] (a statement of a SQLite connection) with [params] bound and reads its whole
// result into [result]; the statement is reset afterwards. False, having run nothing, when the
// values cannot be bound directly (see BindSqliteDirectly). Raises SOCI's message when the
// statement fails.
//
// Values by their declared column kinds: integer → Integer, bigint → Int64, real/numeric →
// Double, date/time → Date (from its "YYYY-MM-DD HH:MM:SS" text), text → UnicodeString, blob →
// narrow bytes. A value stored as another kind than its column declares, and every value of a
// column that declares no known kind, is read by its own storage class.
bool ReadSqliteResult(PreparedStatement& prepared, const std::vector<KParams::Param>& params,
                      SqliteResult& result);

// The date-time value (days since 1899-12-30) of SQLite's text form of a date ("YYYY-MM-DD"),
// a time ("HH:MM:SS", on 1900-01-01) or both ("YYYY-MM-DD HH:MM:SS", also with "T" between
// them), with optional fractions of a second; false when [text] is none of these.
bool SqliteDateTime(std::string_view text, double& value);

}  // namespace kolvane
