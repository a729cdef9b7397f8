// Binding a kept SQLite statement's parameters directly and running it.
#include "hostlib/db/sqlite_execute.h"

#include <sqlite3.h>

#include <sstream>
#include <string>

#include "hostlib/db/db_connection.h"
#include "hostlib/db/sqlite_handles.h"
#include "hostlib/db/statement_cache.h"
#include "hostlib/global/sqlite_library.h"
#include "util/charset.h"

namespace kolvane {

namespace {

// The kinds bound here, converted as SOCI's binding converts them; any other kind goes through
// SOCI.
bool BindsDirectly(const Variant& value) {
    return value.IsNull() || value.IsEmpty() || value.IsBoolean() || value.IsInteger() ||
           (value.IsFloat() && value.Kind() != VarKind::Date) || value.IsUnicodeString() ||
           (value.IsNarrow() && value.NarrowBytes().find('\0') == std::string::npos);
}

// The failure of [text] in SOCI's words: the driver's message, the statement, the values bound.
std::string FailureMessage(const std::string& driverMessage, const std::string& text,
                           const std::vector<KParams::Param>& params) {
    std::ostringstream message;
    message << "sqlite3_statement_backend::loadOne: " << driverMessage << " while executing \""
            << text << '"';
    for (std::size_t i = 0; i < params.size(); ++i) {
        message << (i == 0 ? " with :" : ", :") << params[i].name << '=';
        const Variant& value = params[i].value;
        if (value.IsNull() || value.IsEmpty()) {
            message << "NULL";
        } else if (value.IsBoolean()) {
            message << (value.ToBoolean() ? 1 : 0);
        } else if (value.IsInteger()) {
            message << value.ToInt64();
        } else if (value.IsFloat()) {
            message << value.ToDouble();
        } else {
            message << '"' << TextToUtf8(value.ToText()) << '"';
        }
    }
    message << '.';
    return message.str();
}

}  // namespace

bool BindSqliteDirectly(PreparedStatement& prepared, const std::vector<KParams::Param>& params) {
    for (const KParams::Param& param : params) {
        if (!BindsDirectly(param.value)) return false;
    }
    const SqliteFunctions& sqlite = Sqlite();
    sqlite3_stmt* statement = SqliteStatementOf(prepared.statement);
    if (prepared.positions.size() != params.size()) {
        // Found before anything is bound, so that a placeholder SQLite does not know leaves the
        // statement as it was for SOCI, which reports it. The same statement is always taken for
        // the same names.
        std::vector<int> positions;
        for (const KParams::Param& param : params) {
            const std::string placeholder = ":" + param.name;
            const int position = sqlite.bind_parameter_index(statement, placeholder.c_str());
            if (position == 0) return false;
            positions.push_back(position);
        }
        prepared.positions = std::move(positions);
        prepared.texts.resize(params.size());
    }
    // A statement is reset after each run (here or when given back), so it takes bindings now.
    std::u16string converted;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Variant& value = params[i].value;
        const int position = prepared.positions[i];
        if (value.IsNull() || value.IsEmpty()) {
            sqlite.bind_null(statement, position);
        } else if (value.IsBoolean()) {
            sqlite.bind_int64(statement, position, value.ToBoolean() ? 1 : 0);
        } else if (value.IsInteger()) {
            sqlite.bind_int64(statement, position, value.ToInt64());
        } else if (value.IsFloat()) {
            sqlite.bind_double(statement, position, value.ToDouble());
        } else {
            // Text, a narrow String read through its own code page: SQLite keeps text as UTF-8.
            std::string& text = prepared.texts[i];
            text = TextToUtf8(value.TextView(converted));
            sqlite.bind_text(statement, position, text.data(), static_cast<int>(text.size()),
                             nullptr);
        }
    }
    return true;
}

void RaiseSqliteFailure(PreparedStatement& prepared, const std::vector<KParams::Param>& params) {
    const SqliteFunctions& sqlite = Sqlite();
    sqlite3_stmt* statement = SqliteStatementOf(prepared.statement);
    const std::string driverMessage = sqlite.errmsg(sqlite.db_handle(statement));
    sqlite.reset(statement);
    RaiseDatabaseError(FailureMessage(driverMessage, prepared.text, params));
}

bool ExecuteSqliteDirectly(PreparedStatement& prepared, const std::vector<KParams::Param>& params) {
    if (!BindSqliteDirectly(prepared, params)) return false;
    const SqliteFunctions& sqlite = Sqlite();
    sqlite3_stmt* statement = SqliteStatementOf(prepared.statement);
    const int result = sqlite.step(statement);
    if (result != SQLITE_ROW && result != SQLITE_DONE) RaiseSqliteFailure(prepared, params);
    sqlite.reset(statement);
    prepared.reset = true;
    return true;
}

}  // namespace kolvane
