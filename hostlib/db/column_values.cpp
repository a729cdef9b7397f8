// Result values as Variants of their columns' kinds.
#include "hostlib/db/column_values.h"

#include <ctime>

#include "hostlib/db/db_connection.h"
#include "util/civil_date.h"

namespace kolvane {

namespace {

// Days since 1899-12-30, the fraction the time of day.
double DateTimeFromTm(const std::tm& value) {
    const std::int64_t days = DaysFromCivil(value.tm_year + 1900, value.tm_mon + 1, value.tm_mday) +
                              kDateTimeUnixEpochDays;
    const double seconds = value.tm_hour * 3600.0 + value.tm_min * 60.0 + value.tm_sec;
    return static_cast<double>(days) + seconds / 86400.0;
}

// SQLite gives a column no kind unless the table declares one ("select 1 as n"); SOCI then
// reads it as text. The value's own storage class says what it is.
Variant SqliteValue(sqlite_api::sqlite3_stmt* statement, const soci::row& row, std::size_t index) {
    const int column = static_cast<int>(index);
    switch (sqlite_api::sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER: {
            const std::int64_t value = sqlite_api::sqlite3_column_int64(statement, column);
            if (value >= INT32_MIN && value <= INT32_MAX) {
                return Variant::FromInteger(static_cast<std::int32_t>(value));
            }
            return Variant::FromInt64(value);
        }
        case SQLITE_FLOAT:
            return Variant::FromDouble(sqlite_api::sqlite3_column_double(statement, column));
        default:
            return Variant::FromUtf8(row.get<std::string>(index));
    }
}

}  // namespace

// Column [index] of [row] as a Variant of the column's kind; [sqlite] is the SQLite statement
// positioned on that row, or nullptr for the other backends.
Variant ColumnValue(const soci::row& row, std::size_t index, sqlite_api::sqlite3_stmt* sqlite) {
    if (row.get_indicator(index) == soci::i_null) return Variant::Null();
    switch (row.get_properties(index).get_data_type()) {
        case soci::dt_integer:
            return Variant::FromInteger(row.get<int>(index));
        case soci::dt_long_long:
            return Variant::FromInt64(row.get<long long>(index));
        case soci::dt_unsigned_long_long:
            return Variant::FromInt64(
                static_cast<std::int64_t>(row.get<unsigned long long>(index)));
        case soci::dt_double:
            return Variant::FromDouble(row.get<double>(index));
        case soci::dt_date:
            return Variant::FromDate(DateTimeFromTm(row.get<std::tm>(index)));
        case soci::dt_blob:
            // Bytes as they are.
            return Variant::FromNarrow(row.get<std::string>(index));
        case soci::dt_string:
            if (sqlite != nullptr) return SqliteValue(sqlite, row, index);
            return Variant::FromUtf8(row.get<std::string>(index));
        case soci::dt_xml:
        default:
            return Variant::FromUtf8(row.get<std::string>(index));
    }
}

sqlite_api::sqlite3_stmt* SqliteStatement(const KConnection& connection,
                                          soci::statement& statement) {
    if (connection.BackendName() != "sqlite3") return nullptr;
    return static_cast<soci::sqlite3_statement_backend*>(statement.get_backend())->stmt_;
}

}  // namespace kolvane
