// Result values as Variants of their columns' kinds.
#include "hostlib/db/column_values.h"

#include <ctime>

#include <sqlite3.h>

#include "hostlib/db/db_connection.h"
#include "hostlib/db/sqlite_handles.h"
#include "hostlib/db/server_column_types.h"
#include "hostlib/global/sqlite_library.h"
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

// A SQLite value by its own storage class: for columns that no table declares ("select 1 as
// n"), which SOCI reads as text, and for values stored as another kind than their column's.
Variant SqliteValue(sqlite3_stmt* statement, const soci::row& row, std::size_t index) {
    const SqliteFunctions& sqlite = Sqlite();
    const int column = static_cast<int>(index);
    switch (sqlite.column_type(statement, column)) {
        case SQLITE_INTEGER: {
            const std::int64_t value = sqlite.column_int64(statement, column);
            if (value >= INT32_MIN && value <= INT32_MAX) {
                return Variant::FromInteger(static_cast<std::int32_t>(value));
            }
            return Variant::FromInt64(value);
        }
        case SQLITE_FLOAT:
            return Variant::FromDouble(sqlite.column_double(statement, column));
        case SQLITE_BLOB: {
            // From SQLite itself: SOCI reads a column it takes for text only up to a NUL byte.
            const auto* bytes = static_cast<const char*>(sqlite.column_blob(statement, column));
            const int size = sqlite.column_bytes(statement, column);
            return Variant::FromNarrow(bytes == nullptr ? std::string()
                                                        : std::string(bytes, bytes + size));
        }
        default:
            return Variant::FromUtf8(row.get<std::string>(index));
    }
}

// Whether a SQLite value is stored as the kind its column declares. SQLite keeps any value in
// any column ("3.5" in an integer column stays a real, a big number in one declared "int" is
// 64 bits); SOCI reads by the declaration and would cut such values down.
bool SqliteStoredAsDeclared(sqlite3_stmt* statement, std::size_t index,
                            soci::data_type declared) {
    const SqliteFunctions& sqlite = Sqlite();
    const int column = static_cast<int>(index);
    const int stored = sqlite.column_type(statement, column);
    switch (declared) {
        case soci::dt_integer: {
            if (stored != SQLITE_INTEGER) return false;
            const std::int64_t value = sqlite.column_int64(statement, column);
            return value >= INT32_MIN && value <= INT32_MAX;
        }
        case soci::dt_long_long:
        case soci::dt_unsigned_long_long:
            return stored == SQLITE_INTEGER;
        case soci::dt_double:
            return stored == SQLITE_INTEGER || stored == SQLITE_FLOAT;
        case soci::dt_string:
            // Columns without a declared kind come through as text.
            return false;
        default:
            return true;
    }
}

}  // namespace

Variant ColumnValue(const soci::row& row, std::size_t index, const NativeColumns& native) {
    if (row.get_indicator(index) == soci::i_null) return Variant::Null();
    if (native.sqlite != nullptr &&
        !SqliteStoredAsDeclared(native.sqlite, index, row.get_properties(index).get_data_type())) {
        return SqliteValue(native.sqlite, row, index);
    }
    if (index < native.forms.size()) {
        switch (native.forms[index]) {
            case ColumnForm::kNoValue:
                return Variant::Null();
            case ColumnForm::kByteaText:
                return Variant::FromNarrow(PostgresqlByteaValue(*native.postgresql, index));
            case ColumnForm::kBytes:
                return Variant::FromNarrow(row.get<std::string>(index));
            default:
                break;
        }
    }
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
            return Variant::FromUtf8(row.get<std::string>(index));
        case soci::dt_xml:
        default:
            return Variant::FromUtf8(row.get<std::string>(index));
    }
}

bool IsBinaryColumn(const soci::row& row, std::size_t index, const NativeColumns& native) {
    if (index < native.forms.size() && (native.forms[index] == ColumnForm::kByteaText ||
                                        native.forms[index] == ColumnForm::kBytes)) {
        return true;
    }
    return row.get_properties(index).get_data_type() == soci::dt_blob;
}

NativeColumns DescribeNativeColumns(const KConnection& connection, soci::statement& statement,
                                    std::size_t columns) {
    NativeColumns native;
    const std::string& backend = connection.BackendName();
    if (backend == "sqlite3") {
        native.sqlite = SqliteStatementOf(statement);
    } else if (backend == "postgresql") {
        native.postgresql = &statement;
        for (const PostgresqlColumn kind : PostgresqlColumns(statement, columns)) {
            native.forms.push_back(kind == PostgresqlColumn::kBytea  ? ColumnForm::kByteaText
                                   : kind == PostgresqlColumn::kVoid ? ColumnForm::kNoValue
                                                                     : ColumnForm::kDescribed);
        }
    } else if (backend == "mysql") {
        for (const bool isBytes : MysqlBinaryColumns(statement, columns)) {
            native.forms.push_back(isBytes ? ColumnForm::kBytes : ColumnForm::kDescribed);
        }
    }
    return native;
}

}  // namespace kolvane
