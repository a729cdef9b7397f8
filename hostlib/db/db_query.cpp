// KQuery: running statements through SOCI, the cached result set and its cursor.
#include "hostlib/db/db_query.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "hostlib/db/bound_values.h"
#include "hostlib/db/column_values.h"
#include "hostlib/db/db_connection.h"
#include "hostlib/db/query_params.h"
#include "hostlib/db/record_filter.h"
#include "hostlib/db/soci_headers.h"
#include "hostlib/db/sqlite_execute.h"
#include "hostlib/db/sqlite_recompiles.h"
#include "hostlib/db/sqlite_result.h"
#include "hostlib/db/statement_cache.h"
#include "util/ascii_case.h"
#include "util/charset.h"

namespace kolvane {

namespace {

// The statement text in UTF-8: [lines] (the list's text) without the line break after the last
// line.
std::string StatementText(std::u16string_view lines) {
    std::string text = TextToUtf8(lines);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Whether [a] and [b] hold the same code units. Fast path: memcmp compares many at a time, where
// std::char_traits<char16_t> compares one by one (these comparisons run several times a row).
bool SameUnits(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

// Whether [text] is the text of [lines] (each line followed by CR LF), found without joining
// the lines: the statement is looked up on every run and every access to the parameters, and
// rarely changes.
bool IsTextOf(const TStringList& lines, std::u16string_view text) {
    std::size_t position = 0;
    const int count = lines.Count();
    for (int i = 0; i < count; ++i) {
        const std::u16string_view line = lines.LineAt(i);
        if (text.size() - position < line.size() + 2 ||
            !SameUnits(text.substr(position, line.size()), line) ||
            text[position + line.size()] != u'\r' || text[position + line.size() + 1] != u'\n') {
            return false;
        }
        position += line.size() + 2;
    }
    return position == text.size();
}

// Whether setting [text] as the text of [lines] would leave them as they are: [text] is one line
// without a line break, and the list holds just that line.
bool HoldsLine(const TStringList& lines, std::u16string_view text) {
    if (text.empty() || lines.Count() != 1) return false;
    for (const char16_t c : text) {
        if (c == u'\r' || c == u'\n') return false;
    }
    return SameUnits(lines.LineAt(0), text);
}

// The connection [handle] refers to; nullptr for none, or for one freed since.
KConnection* FindConnection(std::int32_t handle) {
    HostObject* object = ObjectHandles::Instance().Find(handle);
    // Fast path: KConnection is final, so comparing the type stands for the cast, at a fraction
    // of its cost (this runs for every statement and every field read).
    if (object == nullptr || typeid(*object) != typeid(KConnection)) return nullptr;
    return static_cast<KConnection*>(object);
}

}  // namespace

KQuery::KQuery()
    : sql_(std::make_unique<TStringList>()),
      properties_(std::make_unique<TStringList>()),
      params_(std::make_unique<KParams>()) {}

KQuery::~KQuery() = default;

KConnection& KQuery::OpenConnection() {
    KConnection* connection = FindConnection(connectionHandle);
    if (connection == nullptr) RaiseDatabaseError("Database connection component is not assigned");
    connection->Connect();
    return *connection;
}

KParams& KQuery::Params() {
    if (paramCheck && !IsTextOf(*sql_, paramsText_)) {
        paramsText_ = sql_->Text();
        params_->ReadFrom(TextToUtf8(paramsText_));
    }
    return *params_;
}

void KQuery::SetStatement(std::u16string_view text) {
    if (!HoldsLine(*sql_, text)) sql_->SetText(text);
}

const std::string& KQuery::PrepareText() {
    if (!IsTextOf(*sql_, runLines_)) {
        runLines_ = sql_->Text();
        runText_ = StatementText(runLines_);
    }
    if (paramCheck && !SameUnits(runLines_, paramsText_)) {
        params_->ReadFrom(runText_);
        paramsText_ = runLines_;
    }
    return runText_;
}

void KQuery::BindParams(BoundValues& values) {
    for (const KParams::Param& param : params_->Items()) values.AddNamed(param.name, param.value);
}

void KQuery::Open() {
    Close();
    KConnection& connection = OpenConnection();
    const std::string& text = PrepareText();
    connection.BeforeStatement(text);
    const RunningStatement running(connection);
    try {
        // A kept statement compiled again by SQLite for a schema changed since (by another
        // connection) may have described its result by the old columns: run afresh then.
        if (!(connection.BackendName() == "sqlite3" && ReadSqlite(connection, text)) &&
            !ReadResult(connection, text, true)) {
            fieldNames_.clear();
            binaryFields_.clear();
            records_.clear();
            ReadResult(connection, text, false);
        }
    } catch (const std::exception& error) {
        fieldNames_.clear();
        binaryFields_.clear();
        records_.clear();
        RaiseDatabaseError(error.what());
    }
    connection.AfterStatement(text);
    active_ = true;
    openedOn_ = connectionHandle;
    openedConnection_ = connection.ConnectionCount();
    RebuildView();
}

bool KQuery::ReadSqlite(KConnection& connection, const std::string& text) {
    StatementCache& cache = connection.Statements();
    std::unique_ptr<PreparedStatement> prepared =
        cache.Take(connection.Session(), text, params_->Items());
    SqliteResult result;
    if (!ReadSqliteResult(*prepared, params_->Items(), result)) {
        cache.Return(std::move(prepared));
        return false;
    }
    fieldNames_ = std::move(result.names);
    binaryFields_ = std::move(result.binary);
    records_ = std::move(result.records);
    // Only a statement that changes nothing is run again; one that does (an insert returning
    // its rows) is prepared anew each time rather than run twice.
    if (result.readOnly) cache.Return(std::move(prepared));
    return true;
}

bool KQuery::ReadResult(KConnection& connection, const std::string& text, bool reuse) {
    StatementCache& cache = connection.Statements();
    // Before the statement, so that it outlives it: the statement refers to it until unbound.
    soci::row row;
    std::unique_ptr<PreparedStatement> prepared =
        reuse ? cache.Take(connection.Session(), text, params_->Items())
              : std::make_unique<PreparedStatement>(connection.Session(), text);
    soci::statement& statement = prepared->statement;
    statement.exchange(soci::into(row));
    BoundValues values(statement, connection);
    BindParams(values);
    statement.define_and_bind();
    const SqliteRecompiles recompiles(connection, statement);
    // The columns are described on execution, so an empty result still has its fields.
    bool more = statement.execute(true);
    if (prepared->reused && recompiles.Happened()) return false;
    const NativeColumns native = DescribeNativeColumns(connection, statement, row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        fieldNames_.push_back(Utf8ToText(row.get_properties(i).get_name()));
        binaryFields_.push_back(IsBinaryColumn(row, i, native));
    }
    while (more) {
        std::vector<Variant> record;
        record.reserve(row.size());
        for (std::size_t i = 0; i < row.size(); ++i) record.push_back(ColumnValue(row, i, native));
        records_.push_back(std::move(record));
        more = statement.fetch();
    }
    // Only a statement that changes nothing is run again; one that does (an insert returning
    // its rows) is prepared anew each time rather than run twice.
    if (recompiles.ReadOnly()) cache.Return(std::move(prepared));
    return true;
}

void KQuery::Execute() {
    Close();
    KConnection& connection = OpenConnection();
    const std::string& text = PrepareText();
    connection.BeforeStatement(text);
    const RunningStatement running(connection);
    try {
        StatementCache& cache = connection.Statements();
        std::unique_ptr<PreparedStatement> prepared =
            cache.Take(connection.Session(), text, params_->Items());
        // Fast path: SQLite's statement bound and run directly.
        if (connection.BackendName() != "sqlite3" ||
            !ExecuteSqliteDirectly(*prepared, params_->Items())) {
            soci::statement& statement = prepared->statement;
            BoundValues values(statement, connection);
            BindParams(values);
            statement.define_and_bind();
            statement.execute(true);
        }
        cache.Return(std::move(prepared));
    } catch (const std::exception& error) {
        RaiseDatabaseError(error.what());
    }
    connection.AfterStatement(text);
}

void KQuery::Close() {
    Cancel();
    table_.clear();
    keyFields_.clear();
    active_ = false;
    fieldNames_.clear();
    binaryFields_.clear();
    records_.clear();
    visible_.clear();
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
    eof_ = visible_.empty();
}

void KQuery::Last() {
    RequireActive();
    CheckBrowseMode();
    current_ = visible_.empty() ? 0 : visible_.size() - 1;
    eof_ = true;
    bof_ = visible_.empty();
}

void KQuery::Next() {
    RequireActive();
    CheckBrowseMode();
    if (current_ + 1 < visible_.size()) {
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
    return Active() ? static_cast<std::int32_t>(visible_.size()) : 0;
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
    if (visible_.empty()) return Variant::Null();
    return records_[visible_[current_]][static_cast<std::size_t>(index)];
}

std::int32_t KQuery::FieldIndex(std::u16string_view fieldName) const {
    RequireActive();
    for (std::size_t i = 0; i < fieldNames_.size(); ++i) {
        if (SameIgnoringAsciiCase(fieldNames_[i], fieldName)) return static_cast<std::int32_t>(i);
    }
    RaiseDatabaseError("Field '" + TextToUtf8(fieldName) + "' not found");
}

void KQuery::RebuildView() {
    visible_.clear();
    current_ = 0;
    bof_ = true;
    eof_ = true;
    if (fieldNames_.empty() && records_.empty()) return;
    const RecordFilter filter(filtered_ ? filter_ : std::u16string(), fieldNames_);
    const std::u16string& order = sortedFields_.empty() ? indexFieldNames_ : sortedFields_;
    const std::vector<SortKey> keys =
        sortType_ == kSortIgnored
            ? std::vector<SortKey>()
            : ParseSortOrder(order, fieldNames_, sortType_ == kSortDescending);
    visible_.reserve(records_.size());
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (filter.Matches(records_[i])) visible_.push_back(i);
    }
    if (!keys.empty()) {
        std::stable_sort(visible_.begin(), visible_.end(), [&](std::size_t a, std::size_t b) {
            for (const SortKey& key : keys) {
                const int order =
                    CompareFieldValues(records_[a][key.field], records_[b][key.field]);
                if (order != 0) return key.descending ? order > 0 : order < 0;
            }
            return false;
        });
    }
    eof_ = visible_.empty();
}

void KQuery::ChangeView(std::u16string& setting, std::u16string value) {
    if (Active()) CheckBrowseMode();
    setting = std::move(value);
    if (Active()) RebuildView();
}

void KQuery::SetFilter(std::u16string text) {
    ChangeView(filter_, std::move(text));
}

void KQuery::SetFiltered(bool on) {
    if (Active()) CheckBrowseMode();
    filtered_ = on;
    if (Active()) RebuildView();
}

void KQuery::SetSortedFields(std::u16string fields) {
    ChangeView(sortedFields_, std::move(fields));
}

void KQuery::SetIndexFieldNames(std::u16string fields) {
    ChangeView(indexFieldNames_, std::move(fields));
}

void KQuery::SetSortType(std::int32_t type) {
    if (Active()) CheckBrowseMode();
    sortType_ = type;
    if (Active()) RebuildView();
}

}  // namespace kolvane
