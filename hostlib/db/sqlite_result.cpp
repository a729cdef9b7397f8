// Reading SQLite results directly from SQLite's statement.
#include "hostlib/db/sqlite_result.h"

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "hostlib/db/sqlite_execute.h"
#include "hostlib/db/sqlite_handles.h"
#include "hostlib/db/statement_cache.h"
#include "hostlib/global/sqlite_library.h"
#include "util/civil_date.h"

namespace kolvane {

namespace {

// A column's kind as its declaration names it.
enum class DeclaredKind : std::uint8_t { kNone, kInteger, kInt64, kDouble, kText, kBlob, kDate };

// The kind of the declared type [declared] (nullptr: none), compared lower-cased without blanks
// and without a size in parentheses ("varchar(30)", "double precision", "unsigned big int").
DeclaredKind KindOfDeclaration(const char* declared) {
    // SQLite gives no declaration for an expression such as count(*); its values are then read by
    // storage class.
    if (declared == nullptr) return DeclaredKind::kNone;
    std::array<char, 24> buffer;
    std::size_t length = 0;
    for (const char* c = declared; *c != '\0' && *c != '('; ++c) {
        if (*c == ' ' || *c == '\t') continue;
        // The longest name in the table has 16 letters, so one that overflows the buffer could not
        // match anyway.
        if (length == buffer.size()) return DeclaredKind::kNone;
        buffer[length++] = (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c + 32) : *c;
    }
    const std::string_view name(buffer.data(), length);
    struct Entry {
        std::string_view name;
        DeclaredKind kind;
    };
    // Names are matched whole, so an entry must be spelled as the loop above leaves it: lower
    // case, no blanks, no size. "DECIMAL(10, 2)" arrives here as "decimal".
    static constexpr Entry kKinds[] = {
        {"int", DeclaredKind::kInteger},
        {"integer", DeclaredKind::kInteger},
        {"int2", DeclaredKind::kInteger},
        {"smallint", DeclaredKind::kInteger},
        {"tinyint", DeclaredKind::kInteger},
        {"mediumint", DeclaredKind::kInteger},
        {"boolean", DeclaredKind::kInteger},
        {"bigint", DeclaredKind::kInt64},
        {"int8", DeclaredKind::kInt64},
        {"unsignedbigint", DeclaredKind::kInt64},
        {"real", DeclaredKind::kDouble},
        {"double", DeclaredKind::kDouble},
        {"doubleprecision", DeclaredKind::kDouble},
        {"float", DeclaredKind::kDouble},
        {"numeric", DeclaredKind::kDouble},
        {"number", DeclaredKind::kDouble},
        {"decimal", DeclaredKind::kDouble},
        {"text", DeclaredKind::kText},
        {"char", DeclaredKind::kText},
        {"character", DeclaredKind::kText},
        {"varchar", DeclaredKind::kText},
        {"varyingcharacter", DeclaredKind::kText},
        {"nchar", DeclaredKind::kText},
        {"nativecharacter", DeclaredKind::kText},
        {"nvarchar", DeclaredKind::kText},
        {"clob", DeclaredKind::kText},
        {"blob", DeclaredKind::kBlob},
        {"date", DeclaredKind::kDate},
        {"time", DeclaredKind::kDate},
        {"datetime", DeclaredKind::kDate},
    };
    for (const Entry& entry : kKinds) {
        if (entry.name == name) return entry.kind;
    }
    return DeclaredKind::kNone;
}

Variant IntegerValue(std::int64_t value) {
    // SQLite integers have up to 64 bits whatever the column declares: 2147483647 still becomes an
    // Integer, 2147483648 an Int64 instead of being cut off.
    if (value >= INT32_MIN && value <= INT32_MAX) {
        return Variant::FromInteger(static_cast<std::int32_t>(value));
    }
    return Variant::FromInt64(value);
}

// Column [column] of the row [statement] stands on, for a column declared [kind].
Variant SqliteColumnValue(const SqliteFunctions& sqlite, sqlite3_stmt* statement, int column,
                    DeclaredKind kind) {
    // Asked before any value is fetched, because column_text and column_blob may convert the value
    // in place, after which SQLite no longer defines the type it reports.
    const int stored = sqlite.column_type(statement, column);
    if (stored == SQLITE_NULL) return Variant::Null();
    // A blob column yields bytes even for a value stored as text or a number. Bytes stored in a
    // column of another kind stay bytes too, except under a text declaration, where they are read
    // as text below.
    if (kind == DeclaredKind::kBlob || (stored == SQLITE_BLOB && kind != DeclaredKind::kText)) {
        // The bytes copied once, from where SQLite holds them into the value.
        const auto* bytes = static_cast<const char*>(sqlite.column_blob(statement, column));
        const int size = sqlite.column_bytes(statement, column);
        // SQLite returns a null pointer for a blob of length zero, which becomes an empty string
        // here and not Null.
        return Variant::FromNarrow(bytes == nullptr ? std::string() : std::string(bytes, size));
    }
    if (stored == SQLITE_INTEGER && kind != DeclaredKind::kText) {
        const std::int64_t value = sqlite.column_int64(statement, column);
        // A numeric column stores 5.0 as the integer 5; converting it keeps the column's values
        // Double throughout.
        if (kind == DeclaredKind::kDouble) return Variant::FromDouble(static_cast<double>(value));
        if (kind == DeclaredKind::kInt64) return Variant::FromInt64(value);
        return IntegerValue(value);
    }
    // The stored fraction wins over the declaration: 2.5 in an integer column comes back as a
    // Double.
    if (stored == SQLITE_FLOAT && kind != DeclaredKind::kText) {
        return Variant::FromDouble(sqlite.column_double(statement, column));
    }
    // Numbers in text columns also arrive here, and SQLite renders them: 42 becomes "42". The text
    // is fetched before its length, so that column_bytes counts the UTF-8 form.
    const auto* text = reinterpret_cast<const char*>(sqlite.column_text(statement, column));
    const std::string_view utf8(text == nullptr ? "" : text,
                                static_cast<std::size_t>(sqlite.column_bytes(statement, column)));
    if (kind == DeclaredKind::kDate) {
        double value = 0;
        // Text that is no date in a known form falls through and is returned unchanged as a
        // string.
        if (SqliteDateTime(utf8, value)) return Variant::FromDate(value);
    }
    return Variant::FromUtf8(utf8);
}

// Reads a decimal number of at most [maxDigits] digits at [position]; false when there is none.
bool ReadNumber(std::string_view text, std::size_t& position, int maxDigits, int& number) {
    const std::size_t start = position;
    number = 0;
    // The digit limit also keeps the number far from overflowing an int. Position stops after the
    // last digit taken: "20240131" read with a limit of 4 gives 2024 and leaves "0131".
    while (position < text.size() && text[position] >= '0' && text[position] <= '9' &&
           position - start < static_cast<std::size_t>(maxDigits)) {
        number = number * 10 + (text[position++] - '0');
    }
    return position > start;
}

// Reads "HH:MM:SS" with optional fractions at [position] into [seconds].
bool ReadTime(std::string_view text, std::size_t& position, double& seconds) {
    int hour = 0, minute = 0, second = 0;
    // The conditions run left to right: each bounds check guards the character test after it, and
    // ++position steps over the colon just found.
    if (!ReadNumber(text, position, 2, hour) || position >= text.size() || text[position] != ':' ||
        !ReadNumber(text, ++position, 2, minute) || position >= text.size() ||
        text[position] != ':' || !ReadNumber(text, ++position, 2, second)) {
        return false;
    }
    // Second 60 is let through for leap seconds, so "23:59:60" counts as 86400 seconds, the start
    // of the next day.
    if (hour > 23 || minute > 59 || second > 60) return false;
    seconds = hour * 3600.0 + minute * 60.0 + second;
    if (position < text.size() && text[position] == '.') {
        double scale = 0.1;
        while (++position < text.size() && text[position] >= '0' && text[position] <= '9') {
            // Each digit weighs a tenth of the one before: ".25" adds 2 * 0.1 and 5 * 0.01.
            seconds += (text[position] - '0') * scale;
            scale /= 10;
        }
    }
    return true;
}

}  // namespace

bool SqliteDateTime(std::string_view text, double& value) {
    std::size_t position = 0;
    double seconds = 0;
    // A time alone stands on 1900-01-01.
    std::int64_t year = 1900;
    int month = 1, day = 1;
    // A colon at index 2 tells "12:30:00" from a date, whose year has a digit there.
    if (text.size() > 2 && text[2] == ':') {
        if (!ReadTime(text, position, seconds)) return false;
    } else {
        int yearNumber = 0;
        if (!ReadNumber(text, position, 4, yearNumber) || position >= text.size() ||
            text[position] != '-' || !ReadNumber(text, ++position, 2, month) ||
            position >= text.size() || text[position] != '-' ||
            !ReadNumber(text, ++position, 2, day)) {
            return false;
        }
        year = yearNumber;
        if (month < 1 || month > 12 || day < 1 || day > 31) return false;
        if (position < text.size() && (text[position] == ' ' || text[position] == 'T')) {
            if (!ReadTime(text, ++position, seconds)) return false;
        }
    }
    // Anything left over, such as a zone suffix, rejects the whole text; value is written only on
    // success.
    if (position != text.size()) return false;
    // The whole part counts days and the fraction is the time of day: "1900-01-01 12:00:00" gives
    // 2.5, and "06:00:00" alone gives 2.25.
    value = static_cast<double>(DaysFromCivil(year, month, day) + kDateTimeUnixEpochDays) +
            seconds / 86400.0;
    return true;
}

// Appends to result without clearing it, so the caller passes an empty one. If a later step fails,
// the records read before it remain there.
bool ReadSqliteResult(PreparedStatement& prepared, const std::vector<KParams::Param>& params,
                      SqliteResult& result) {
    if (!BindSqliteDirectly(prepared, params)) return false;
    const SqliteFunctions& sqlite = Sqlite();
    sqlite3_stmt* statement = SqliteStatementOf(prepared.statement);
    int step = sqlite.step(statement);
    if (step != SQLITE_ROW && step != SQLITE_DONE) RaiseSqliteFailure(prepared, params);
    // Described after the first step: SQLite compiles a statement again there when the schema
    // changed since it was prepared, and the columns are then those of the new compilation.
    const int columns = sqlite.column_count(statement);
    // Worked out once per column, so that no declaration is looked up again for each row.
    std::vector<DeclaredKind> kinds;
    kinds.reserve(static_cast<std::size_t>(columns));
    for (int column = 0; column < columns; ++column) {
        const char* name = sqlite.column_name(statement, column);
        result.names.push_back(Utf8ToText(name == nullptr ? "" : name));
        kinds.push_back(KindOfDeclaration(sqlite.column_decltype(statement, column)));
        result.binary.push_back(kinds.back() == DeclaredKind::kBlob);
    }
    // The first step has already put the statement on its first row, so the loop reads before it
    // steps. Values are copied out first because the next step invalidates SQLite's pointers.
    while (step == SQLITE_ROW) {
        std::vector<Variant> record;
        record.reserve(kinds.size());
        for (int column = 0; column < columns; ++column) {
            record.push_back(SqliteColumnValue(sqlite, statement, column, kinds[column]));
        }
        result.records.push_back(std::move(record));
        step = sqlite.step(statement);
    }
    // The loop also ends on an error, which must not pass for the end of the rows.
    if (step != SQLITE_DONE) RaiseSqliteFailure(prepared, params);
    result.readOnly = sqlite.stmt_readonly(statement) != 0;
    sqlite.reset(statement);
    // Tells StatementCache::Return that its own reset is not needed.
    prepared.reset = true;
    return true;
}

}  // namespace kolvane
