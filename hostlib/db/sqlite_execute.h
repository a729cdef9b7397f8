// Runs a kept SQLite statement for KQuery's execute with the parameters bound straight into
// SQLite's statement, without the binding objects SOCI makes and unmakes on every run: that
// set-up cost more than SQLite's own work for a one-row insert.
#pragma once

#include <vector>

#include "hostlib/db/query_params.h"

namespace kolvane {

struct PreparedStatement;

// Runs [prepared] (a statement of a SQLite connection) once with [params] bound, as SOCI runs a
// statement that returns nothing: one step. False, having run nothing, when a value is of a kind
// that only SOCI's binding converts (a date, narrow bytes, ...) or SQLite does not know one of
// the placeholders; the caller runs the statement through SOCI then. Raises SOCI's message when
// the statement fails.
bool ExecuteSqliteDirectly(PreparedStatement& prepared, const std::vector<KParams::Param>& params);

}  // namespace kolvane
