// KQuery: running statements through SOCI, the cached result set and its cursor.
#include "hostlib/db/db_query.h"

#include <cmath>
#include <ctime>

#include "hostlib/db/db_connection.h"
#include "hostlib/db/soci_headers.h"
#include "soci/sqlite3/soci-sqlite3.h"
#include "util/charset.h"
#include "util/civil_date.h"

namespace kolvane {

namespace {

// Days since 1899-12-30, the fraction the time of day.
double DateTimeFromTm(const std::tm& value) {
    const std::int64_t days =
        DaysFromCivil(value.tm_year + 1900, value.tm_mon + 1, value.tm_mday) +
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

// The statement text: the lines joined by line breaks, without the one after the last line.
std::string StatementText(const TStrings& lines) {
    std::string text = TextToUtf8(lines.Text());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The connection [handle] refers to; nullptr for none, or for one freed since.
KConnection* FindConnection(std::int32_t handle) {
    return dynamic_cast<KConnection*>(ObjectHandles::Instance().Find(handle));
}

bool SameIgnoringAsciiCase(std::u16string_view left, std::u16string_view right) {
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        char16_t a = left[i], b = right[i];
        if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
        if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
        if (a != b) return false;
    }
    return true;
}

}  // namespace

KQuery::KQuery() : sql_(std::make_unique<TStringList>()) {}

KQuery::~KQuery() = default;

KConnection& KQuery::OpenConnection() {
    KConnection* connection = FindConnection(connectionHandle);
    if (connection == nullptr) RaiseDatabaseError("Database connection component is not assigned");
    connection->Connect();
    return *connection;
}

void KQuery::Open() {
    Close();
    KConnection& connection = OpenConnection();
    const std::string text = StatementText(*sql_);
    try {
        soci::row row;
        soci::statement statement = (connection.Session().prepare << text, soci::into(row));
        // The columns are described on execution, so an empty result still has its fields.
        bool more = statement.execute(true);
        for (std::size_t i = 0; i < row.size(); ++i) {
            fieldNames_.push_back(Utf8ToText(row.get_properties(i).get_name()));
        }
        // SOCI's SQLite backend fetches one row at a time into a row binding, so its statement
        // stands on the row just fetched.
        sqlite_api::sqlite3_stmt* sqlite =
            connection.BackendName() == "sqlite3"
                ? static_cast<soci::sqlite3_statement_backend*>(statement.get_backend())->stmt_
                : nullptr;
        while (more) {
            std::vector<Variant> record;
            record.reserve(row.size());
            for (std::size_t i = 0; i < row.size(); ++i) record.push_back(ColumnValue(row, i, sqlite));
            records_.push_back(std::move(record));
            more = statement.fetch();
        }
    } catch (const std::exception& error) {
        fieldNames_.clear();
        records_.clear();
        RaiseDatabaseError(error.what());
    }
    active_ = true;
    openedOn_ = connectionHandle;
    openedConnection_ = connection.ConnectionCount();
    current_ = 0;
    bof_ = true;
    eof_ = records_.empty();
}

void KQuery::Execute() {
    Close();
    KConnection& connection = OpenConnection();
    const std::string text = StatementText(*sql_);
    try {
        soci::statement statement = (connection.Session().prepare << text);
        statement.execute(true);
    } catch (const std::exception& error) {
        RaiseDatabaseError(error.what());
    }
}

void KQuery::Close() {
    active_ = false;
    fieldNames_.clear();
    records_.clear();
    current_ = 0;
    bof_ = true;
    eof_ = true;
}

bool KQuery::Active() const {
    if (!active_) return false;
    // A query whose connection disconnected (or was freed) since it opened is closed.
    const KConnection* connection = FindConnection(openedOn_);
    return connection != nullptr && connection->Connected() &&
           connection->ConnectionCount() == openedConnection_;
}

void KQuery::RequireActive() const {
    if (!Active()) RaiseDatabaseError("Cannot perform this operation on a closed dataset");
}

void KQuery::First() {
    RequireActive();
    current_ = 0;
    bof_ = true;
    eof_ = records_.empty();
}

void KQuery::Last() {
    RequireActive();
    current_ = records_.empty() ? 0 : records_.size() - 1;
    eof_ = true;
    bof_ = records_.empty();
}

void KQuery::Next() {
    RequireActive();
    if (current_ + 1 < records_.size()) {
        ++current_;
        bof_ = false;
        eof_ = false;
    } else {
        eof_ = true;
    }
}

void KQuery::Prior() {
    RequireActive();
    if (current_ > 0) {
        --current_;
        bof_ = false;
        eof_ = false;
    } else {
        bof_ = true;
    }
}

std::int32_t KQuery::RecordCount() const {
    return Active() ? static_cast<std::int32_t>(records_.size()) : 0;
}

std::int32_t KQuery::FieldCount() const {
    return Active() ? static_cast<std::int32_t>(fieldNames_.size()) : 0;
}

Variant KQuery::FieldValue(std::int32_t index) const {
    RequireActive();
    if (index < 0 || static_cast<std::size_t>(index) >= fieldNames_.size()) {
        RaiseDatabaseError("List index out of bounds (" + std::to_string(index) + ")");
    }
    // An empty result has no current record: its fields read as NULL.
    if (records_.empty()) return Variant::Null();
    return records_[current_][static_cast<std::size_t>(index)];
}

std::int32_t KQuery::FieldIndex(std::u16string_view fieldName) const {
    RequireActive();
    for (std::size_t i = 0; i < fieldNames_.size(); ++i) {
        if (SameIgnoringAsciiCase(fieldNames_[i], fieldName)) return static_cast<std::int32_t>(i);
    }
    RaiseDatabaseError("Field '" + TextToUtf8(fieldName) + "' not found");
}

}  // namespace kolvane
