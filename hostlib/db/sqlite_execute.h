// Runs kept SQLite statements for KQuery with the parameters bound straight into SQLite's
// statement, without the binding objects SOCI makes and unmakes on every run: that set-up cost
// more than SQLite's own work for a one-row insert.
#pragma once

#include <vector>

#include "hostlib/db/query_params.h"

struct sqlite3_stmt;

namespace kolvane {

struct PreparedStatement;

// Binds [params] to the placeholders of [prepared] (a statement of a SQLite connection, reset).
// False, having bound nothing, when a value is of a kind that only SOCI's binding converts (a
// date, bytes holding a zero byte) or SQLite does not know one of the placeholders; the caller
// runs the statement through SOCI then.
bool BindSqliteDirectly(PreparedStatement& prepared, const std::vector<KParams::Param>& params);

// Raises the failure of [prepared], bound with [params], in SOCI's words (the driver's message,
// the statement, the values bound), after resetting it.
[[noreturn]] void RaiseSqliteFailure(PreparedStatement& prepared,
                                     const std::vector<KParams::Param>& params);

// Runs [prepared] once with [params] bound, as SOCI runs a statement that returns nothing: one
// step. False, having run nothing, when BindSqliteDirectly cannot bind the values. Raises SOCI's
// message when the statement fails.
bool ExecuteSqliteDirectly(PreparedStatement& prepared, const std::vector<KParams::Param>& params);

}  // namespace kolvane
