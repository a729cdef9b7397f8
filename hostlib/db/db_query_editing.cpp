// KQuery's record editing: Edit, Insert, Append, Post, Cancel and Delete on a result read from
// one table with a primary key. Every statement is generated with placeholders and the values
// are bound, so no value is ever part of the SQL text.
#include "hostlib/db/bound_values.h"
#include "hostlib/db/column_values.h"
#include "hostlib/db/db_connection.h"
#include "hostlib/db/db_query.h"
#include "hostlib/db/soci_headers.h"
#include "hostlib/db/statement_text.h"
#include "util/charset.h"

namespace kolvane {

namespace {

// Runs the statement [bind] writes while binding its values; the number of rows it changed.
// [count], when given, receives the one integer the statement selects.
template <typename Bind>
long long RunBound(KConnection& connection, Bind bind, long long* count = nullptr) {
    // The text comes out of the bind callback, so the statement is built by hand instead of with
    // SOCI's one-line syntax: output target first, then the bound values, then prepare on the
    // finished text.
    connection.BeforeStatement("");
    try {
        soci::statement statement(connection.Session());
        if (count != nullptr) statement.exchange(soci::into(*count));
        BoundValues values(statement, connection);
        // Each value is bound at the moment its placeholder is written, so the text and the bound
        // values agree. This has to run before prepare, which needs the whole text.
        const std::string text = bind(values);
        statement.alloc();
        statement.prepare(text);
        statement.define_and_bind();
        // Passing true exchanges data as part of the run, so a select's first row is already in
        // the count target when this returns.
        statement.execute(true);
        return statement.get_affected_rows();
    } catch (const std::exception& error) {
        RaiseDatabaseError(error.what());
    }
}

// The primary key's columns of [table], in key order.
std::vector<std::string> PrimaryKeyOf(soci::session& session, const std::string& backend,
                                      const std::string& table) {
    std::string sql;
    if (backend == "sqlite3") {
        // In SQLite, pk is the column's place in the key counted from 1, and 0 for a column
        // outside it; the filter and the order both rest on that.
        sql = "select name from pragma_table_info(:t) where pk > 0 order by pk";
    } else if (backend == "postgresql") {
        // indkey lists the column numbers in key order, so the position in that array restores the
        // order of a key made of several columns.
        sql =
            "select a.attname from pg_index i join pg_attribute a on a.attrelid = i.indrelid "
            "and a.attnum = any(i.indkey) where i.indrelid = cast(:t as regclass) "
            "and i.indisprimary order by array_position(i.indkey, a.attnum)";
    } else if (backend == "mysql") {
        // MySQL names every primary key constraint PRIMARY, so the name alone is enough;
        // database() keeps out tables of the same name in other schemas.
        sql =
            "select column_name from information_schema.key_column_usage where "
            "table_schema = database() and table_name = :t and constraint_name = 'PRIMARY' "
            "order by ordinal_position";
    } else {
        // With no columns returned, FindUpdateTarget raises, so results from another backend
        // cannot be edited.
        return {};
    }
    std::vector<std::string> columns;
    try {
        std::string column;
        soci::statement statement =
            (session.prepare << sql, soci::use(table, "t"), soci::into(column));
        statement.execute();
        while (statement.fetch()) columns.push_back(column);
    } catch (const std::exception& error) {
        RaiseDatabaseError(error.what());
    }
    return columns;
}

// The key the server gave the row just inserted: SQLite's and MySQL's last insert id, or for
// PostgreSQL the current value of the key column's sequence (none when it has none; asking
// cannot fail, so a transaction in progress is never spoilt).
bool LastInsertId(KConnection& connection, const std::string& table, const std::string& column,
                  long long& id) {
    soci::session& session = connection.Session();
    if (connection.BackendName() != "postgresql") return session.get_last_insert_id(table, id);
    // pg_get_serial_sequence gives NULL for a column without a sequence, and currval of NULL is
    // NULL. Without an indicator SOCI would throw on that NULL; with it the function just returns
    // false.
    soci::indicator indicator = soci::i_null;
    session << "select currval(pg_get_serial_sequence(:t, :c))", soci::use(table, "t"),
        soci::use(column, "c"), soci::into(id, indicator);
    return indicator == soci::i_ok;
}

// Decides whether PostEdit writes a field. Two Nulls are the same and a Null differs from any
// value. A differing kind counts as a change even when the text matches, so a doubtful case is
// written instead of being dropped.
bool SameValue(const Variant& left, const Variant& right) {
    if (left.IsNull() || right.IsNull()) return left.IsNull() && right.IsNull();
    if (left.Kind() != right.Kind()) return false;
    if (left.IsNarrow()) return left.NarrowBytes() == right.NarrowBytes();
    return left.ToText() == right.ToText();
}

}  // namespace

void KQuery::FindUpdateTarget() {
    // A non-empty table name marks the target as found, so the key is looked up in the database
    // once and later edits return here.
    if (!table_.empty()) return;
    if (readOnly) RaiseDatabaseError("Cannot modify a read-only dataset");
    KConnection& connection = OpenConnection();
    const std::string table = SingleTableOf(TextToUtf8(SQL().Text()));
    if (table.empty()) RaiseDatabaseError("Cannot modify a result that does not read one table");
    const std::vector<std::string> key =
        PrimaryKeyOf(connection.Session(), connection.BackendName(), UnquotedTableName(table));
    std::vector<std::size_t> fields;
    for (const std::string& column : key) {
        bool found = false;
        for (std::size_t i = 0; i < fieldNames_.size(); ++i) {
            if (TextToUtf8(fieldNames_[i]) == column) {
                fields.push_back(i);
                found = true;
                break;
            }
        }
        // Every key column must be among the result's fields. With a key of (a, b) and only a
        // selected, the list is cleared and the edit refused, because a condition on a alone could
        // match several rows.
        if (!found) fields.clear();
        if (!found) break;
    }
    if (fields.empty())
        RaiseDatabaseError("Cannot modify a result without its table's primary key");
    // Both members are set only after all checks have passed; a raise above leaves the table name
    // empty, so the next edit tries again.
    table_ = table;
    keyFields_ = std::move(fields);
}

// Post ends in browse state when it succeeds. When it raises, the state and the buffer are kept,
// and the caller stops before it moves anything.
void KQuery::CheckBrowseMode() {
    if (state_ != State::kBrowse) Post();
}

void KQuery::Edit() {
    RequireActive();
    // A second call during an edit or insert does nothing, so values already set in the buffer
    // survive.
    if (state_ != State::kBrowse) return;
    if (visible_.empty()) {
        Append();
        return;
    }
    FindUpdateTarget();
    // The buffer is a copy. The record itself keeps the values as read, which PostEdit needs for
    // finding changes and for the WHERE clause.
    buffer_ = CurrentRecord();
    state_ = State::kEdit;
}

void KQuery::Insert() {
    StartInsert(false);
}

void KQuery::Append() {
    StartInsert(true);
}

void KQuery::StartInsert(bool atEnd) {
    RequireActive();
    // Posting comes first because it can add a record and move the cursor, and the insert position
    // below is worked out from both.
    CheckBrowseMode();
    FindUpdateTarget();
    buffer_.assign(fieldNames_.size(), Variant::Null());
    // With three records shown and the cursor at 1, Insert gives 1 and Append gives 3. Nothing is
    // added to the shown records until PostInsert.
    insertAt_ = atEnd || visible_.empty() ? visible_.size() : current_;
    state_ = State::kInsert;
}

void KQuery::SetFieldValue(std::int32_t index, const Variant& value) {
    RequireActive();
    if (state_ == State::kBrowse) RaiseDatabaseError("Dataset not in edit or insert mode");
    if (index < 0 || static_cast<std::size_t>(index) >= buffer_.size()) {
        RaiseDatabaseError("List index out of bounds (" + std::to_string(index) + ")");
    }
    buffer_[static_cast<std::size_t>(index)] = value;
}

// Also the last step of a successful post. It touches only the state and the buffer, so the held
// records and the cursor stay as they are.
void KQuery::Cancel() {
    state_ = State::kBrowse;
    buffer_.clear();
}

void KQuery::Post() {
    RequireActive();
    if (state_ == State::kEdit) PostEdit();
    if (state_ == State::kInsert) PostInsert();
}

std::string KQuery::WhereClause(BoundValues& values, const std::vector<Variant>& record,
                                const std::string& backend) const {
    std::string sql = " where ";
    auto add = [&](std::size_t field) {
        // The opening " where " is 7 characters long, so a longer string already holds a condition
        // and needs "and" before the next.
        if (sql.size() > 7) sql += " and ";
        sql += QuotedIdentifier(TextToUtf8(fieldNames_[field]), backend);
        // In SQL a comparison with NULL is never true, so "= NULL" would find no row; such a field
        // gets "is null" and binds no value.
        if (record[field].IsNull() || record[field].IsEmpty()) {
            sql += " is null";
        } else {
            sql += " = " + values.Add(record[field], binaryFields_[field]);
        }
    };
    for (const std::size_t field : keyFields_) add(field);
    if (whereMode == kWhereAll) {
        // Every other field as it was read too, bytes excepted (comparing them costs more than
        // it finds).
        for (std::size_t field = 0; field < fieldNames_.size(); ++field) {
            // Key fields were added above, so they are skipped here to keep each from appearing
            // twice.
            bool key = false;
            for (const std::size_t keyField : keyFields_) key = key || keyField == field;
            if (!key && !binaryFields_[field]) add(field);
        }
    }
    return sql;
}

void KQuery::RequireRowChanged(KConnection& connection, long long rows,
                               const std::vector<Variant>& record) {
    // An UPDATE that writes back the same values, as kUpdateAll can, reports 0 rows here. Counting
    // the rows that still match the record as read tells that case from a record that is gone.
    if (rows == 0 && connection.BackendName() == "mysql") {
        // MySQL counts only the rows whose values changed: one that already held the values
        // written is still there.
        long long found = 0;
        RunBound(
            connection,
            [&](BoundValues& values) {
                return "select count(*) from " + table_ +
                       WhereClause(values, record, connection.BackendName());
            },
            &found);
        rows = found;
    }
    if (rows == 0) RaiseDatabaseError("Record not found or changed by another user");
}

void KQuery::PostEdit() {
    KConnection& connection = OpenConnection();
    const std::string& backend = connection.BackendName();
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < buffer_.size(); ++i) {
        // The current record still holds the values as read, so this compares new with old. With
        // kUpdateAll every field is listed.
        if (updateMode == kUpdateAll || !SameValue(buffer_[i], CurrentRecord()[i])) {
            changed.push_back(i);
        }
    }
    // When no field changed, no statement is sent and the edit simply ends.
    if (!changed.empty()) {
        const std::vector<Variant>& original = CurrentRecord();
        const long long rows = RunBound(connection, [&](BoundValues& values) {
            std::string sql = "update " + table_ + " set ";
            for (std::size_t n = 0; n < changed.size(); ++n) {
                if (n > 0) sql += ", ";
                sql += QuotedIdentifier(TextToUtf8(fieldNames_[changed[n]]), backend) + " = " +
                       values.Add(buffer_[changed[n]], binaryFields_[changed[n]]);
            }
            // The SET values are added before the WHERE values, in the order their placeholders
            // stand in the text. The WHERE uses the original record, so an edited key still finds
            // the old row.
            return sql + WhereClause(values, original, backend);
        });
        RequireRowChanged(connection, rows, original);
        // The held record takes the new values only once the server has confirmed the row; a raise
        // before this leaves the edit pending with its buffer.
        CurrentRecord() = buffer_;
    }
    Cancel();
}

void KQuery::PostInsert() {
    KConnection& connection = OpenConnection();
    const std::string& backend = connection.BackendName();
    RunBound(connection, [&](BoundValues& values) {
        std::string columns;
        std::string placeholders;
        for (std::size_t i = 0; i < buffer_.size(); ++i) {
            // Leaving a Null field out, instead of writing NULL, lets the server fill in its
            // default or generated key.
            if (buffer_[i].IsNull() || buffer_[i].IsEmpty()) continue;
            if (!columns.empty()) {
                columns += ", ";
                placeholders += ", ";
            }
            columns += QuotedIdentifier(TextToUtf8(fieldNames_[i]), backend);
            placeholders += values.Add(buffer_[i], binaryFields_[i]);
        }
        // An insert that names no columns has its own syntax: MySQL takes empty lists, the other
        // backends "default values".
        if (columns.empty()) {
            return "insert into " + table_ +
                   (backend == "mysql" ? " () values ()" : " default values");
        }
        return "insert into " + table_ + " (" + columns + ") values (" + placeholders + ")";
    });
    // A key the server made (an auto-increment) and the columns' defaults: read the record back.
    if (keyFields_.size() == 1 && buffer_[keyFields_[0]].IsNull()) {
        long long id = 0;
        // If no id is to be had, the key stays Null and RefreshRecord returns at once, so the
        // record is kept as it was entered.
        if (LastInsertId(connection, UnquotedTableName(table_),
                         TextToUtf8(fieldNames_[keyFields_[0]]), id)) {
            buffer_[keyFields_[0]] = Variant::FromInt64(id);
        }
    }
    RefreshRecord(connection, buffer_);
    // The new record stands where it was inserted, whatever the filter and order say.
    records_.push_back(buffer_);
    // Shown positions are indexes into the records, so the new one goes at the back of the records
    // and no index shifts. With three records shown as {2, 0, 1} and an insert at 1, the result is
    // {2, 3, 0, 1}.
    visible_.insert(visible_.begin() + static_cast<std::ptrdiff_t>(insertAt_), records_.size() - 1);
    current_ = insertAt_;
    bof_ = false;
    eof_ = false;
    Cancel();
}

void KQuery::RefreshRecord(KConnection& connection, std::vector<Variant>& record) {
    for (std::size_t field : keyFields_) {
        // A Null key cannot be matched with "=", so the record is left alone.
        if (record[field].IsNull()) return;
    }
    const std::string& backend = connection.BackendName();
    try {
        soci::row row;
        soci::statement statement(connection.Session());
        BoundValues values(statement, connection);
        std::string sql = "select ";
        // Columns are selected in the order of the result's fields, so column i of the row belongs
        // in field i of the record.
        for (std::size_t i = 0; i < fieldNames_.size(); ++i) {
            if (i > 0) sql += ", ";
            sql += QuotedIdentifier(TextToUtf8(fieldNames_[i]), backend);
        }
        sql += " from " + table_ + " where ";
        for (std::size_t n = 0; n < keyFields_.size(); ++n) {
            if (n > 0) sql += " and ";
            sql += QuotedIdentifier(TextToUtf8(fieldNames_[keyFields_[n]]), backend) + " = " +
                   values.Add(record[keyFields_[n]], binaryFields_[keyFields_[n]]);
        }
        statement.exchange(soci::into(row));
        statement.alloc();
        statement.prepare(sql);
        statement.define_and_bind();
        // When no row comes back, the record keeps the values it had.
        if (statement.execute(true)) {
            const NativeColumns native = DescribeNativeColumns(connection, statement, row.size());
            for (std::size_t i = 0; i < row.size() && i < record.size(); ++i) {
                record[i] = ColumnValue(row, i, native);
            }
        }
    } catch (const std::exception& error) {
        RaiseDatabaseError(error.what());
    }
}

void KQuery::Delete() {
    RequireActive();
    // A record being inserted is not on the server yet, so dropping the buffer is all there is to
    // delete.
    if (state_ == State::kInsert) {
        Cancel();
        return;
    }
    Cancel();
    if (visible_.empty()) RaiseDatabaseError("Cannot perform this operation on an empty dataset");
    FindUpdateTarget();
    KConnection& connection = OpenConnection();
    const std::string& backend = connection.BackendName();
    // A reference into the held records, used to build the WHERE clause; it must not be used after
    // the erase below.
    const std::vector<Variant>& record = CurrentRecord();
    const long long rows = RunBound(connection, [&](BoundValues& values) {
        return "delete from " + table_ + WhereClause(values, record, backend);
    });
    if (rows == 0) RaiseDatabaseError("Record not found or changed by another user");
    const std::size_t removed = visible_[current_];
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(removed));
    visible_.erase(visible_.begin() + static_cast<std::ptrdiff_t>(current_));
    // Erasing a record moves the later ones down by one, so higher indexes follow. Removing record
    // 1 from a view of {3, 1, 0} leaves {3, 0}, which becomes {2, 0}.
    for (std::size_t& position : visible_) {
        if (position > removed) --position;
    }
    // The cursor now stands on the record that followed. If the last one was deleted it steps
    // back: from position 2 of three to position 1 of two.
    if (current_ >= visible_.size() && current_ > 0) --current_;
    bof_ = visible_.empty() || current_ == 0;
    eof_ = visible_.empty();
}

}  // namespace kolvane
