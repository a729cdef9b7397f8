// Reading and writing SQL text for the editing operations: the one table a SELECT reads, and
// identifiers quoted for a backend. Values never go into the text: they are bound.
#pragma once

#include <string>
#include <string_view>

namespace kolvane {

// The table of a SELECT that reads exactly one table ("select ... from t [where|order by|
// limit ...]"), as written (quotes kept); "" when the statement reads none, several, a join or
// a subquery.
std::string SingleTableOf(std::string_view sql);

// [name] as a quoted identifier for [backend]: `name` for mysql, "name" otherwise, the quote
// character doubled inside.
std::string QuotedIdentifier(std::string_view name, std::string_view backend);

// [table] as written in a statement, without its quotes (the last part of schema.table).
std::string UnquotedTableName(std::string_view table);

}  // namespace kolvane
