// KQuery: running statements through SOCI, the cached result set and its cursor.
#include "hostlib/db/db_query.h"

#include "hostlib/db/column_values.h"
#include "hostlib/db/db_connection.h"
#include "hostlib/db/soci_headers.h"
#include "util/charset.h"

namespace kolvane {

namespace {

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
        sqlite_api::sqlite3_stmt* sqlite = SqliteStatement(connection, statement);
        while (more) {
            std::vector<Variant> record;
            record.reserve(row.size());
            for (std::size_t i = 0; i < row.size(); ++i)
                record.push_back(ColumnValue(row, i, sqlite));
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
    Cancel();
    table_.clear();
    keyFields_.clear();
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
    CheckBrowseMode();
    current_ = 0;
    bof_ = true;
    eof_ = records_.empty();
}

void KQuery::Last() {
    RequireActive();
    CheckBrowseMode();
    current_ = records_.empty() ? 0 : records_.size() - 1;
    eof_ = true;
    bof_ = records_.empty();
}

void KQuery::Next() {
    RequireActive();
    CheckBrowseMode();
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
    CheckBrowseMode();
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
    if (state_ != State::kBrowse) return buffer_[static_cast<std::size_t>(index)];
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
