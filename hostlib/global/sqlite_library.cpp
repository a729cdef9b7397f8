// Loading SQLite at its first use: dlopen and one table of function pointers.
#include "hostlib/global/sqlite_library.h"

#include <sqlite3.h>

#include <string_view>
#include <type_traits>

#include "util/shared_library.h"

namespace kolvane {

namespace {

// The file to open: the shared-object name of the SQLite the build found (the build defines it),
// else that of SQLite 3.
#ifdef KOLVANE_SQLITE_LIBRARY
constexpr const char* kSqliteLibrary = KOLVANE_SQLITE_LIBRARY;
#else
constexpr const char* kSqliteLibrary = "libsqlite3.so.0";
#endif

constexpr std::string_view kSqliteKind = "SQLite";

// (member, SQLite function) of every entry of the table.
#define KOLVANE_SQLITE_FUNCTIONS(X)                       \
    X(config, sqlite3_config)                             \
    X(open_v2, sqlite3_open_v2)                           \
    X(close, sqlite3_close)                               \
    X(prepare_v2, sqlite3_prepare_v2)                     \
    X(step, sqlite3_step)                                 \
    X(finalize, sqlite3_finalize)                         \
    X(reset, sqlite3_reset)                               \
    X(clear_bindings, sqlite3_clear_bindings)             \
    X(stmt_status, sqlite3_stmt_status)                   \
    X(stmt_readonly, sqlite3_stmt_readonly)               \
    X(bind_parameter_index, sqlite3_bind_parameter_index) \
    X(bind_null, sqlite3_bind_null)                       \
    X(bind_int64, sqlite3_bind_int64)                     \
    X(bind_double, sqlite3_bind_double)                   \
    X(bind_text, sqlite3_bind_text)                       \
    X(db_handle, sqlite3_db_handle)                       \
    X(errmsg, sqlite3_errmsg)                             \
    X(column_count, sqlite3_column_count)                 \
    X(column_name, sqlite3_column_name)                   \
    X(column_decltype, sqlite3_column_decltype)           \
    X(column_type, sqlite3_column_type)                   \
    X(column_int, sqlite3_column_int)                     \
    X(column_int64, sqlite3_column_int64)                 \
    X(column_double, sqlite3_column_double)               \
    X(column_text, sqlite3_column_text)                   \
    X(column_blob, sqlite3_column_blob)                   \
    X(column_bytes, sqlite3_column_bytes)                 \
    X(progress_handler, sqlite3_progress_handler)

// The written-out types must be SQLite's own.
#define KOLVANE_SQLITE_CHECK(member, function)                                              \
    static_assert(std::is_same_v<decltype(SqliteFunctions::member), decltype(&::function)>, \
                  "the type of SqliteFunctions::" #member " differs from " #function);
KOLVANE_SQLITE_FUNCTIONS(KOLVANE_SQLITE_CHECK)
#undef KOLVANE_SQLITE_CHECK

SqliteFunctions Load() {
    void* library = OpenLibraryOrRaise(kSqliteLibrary, kSqliteKind);
    SqliteFunctions functions;
#define KOLVANE_SQLITE_RESOLVE(member, function)                     \
    functions.member = reinterpret_cast<decltype(functions.member)>( \
        LibraryFunctionOrRaise(library, #function, kSqliteKind));
    KOLVANE_SQLITE_FUNCTIONS(KOLVANE_SQLITE_RESOLVE)
#undef KOLVANE_SQLITE_RESOLVE
    // Every connection of ours is used by one thread at a time (a run's database objects live on
    // its runner thread, the cookie reader opens its own), so SQLite need not lock each
    // connection on every call: some twenty lock pairs per statement run. Nothing reads SQLite's
    // memory statistics either, whose upkeep takes a global lock on every allocation (dozens
    // while a statement compiles). Possible only before SQLite's first use in the process; a
    // SQLite that is in use already keeps both (the calls then fail harmlessly).
    functions.config(SQLITE_CONFIG_MULTITHREAD);
    functions.config(SQLITE_CONFIG_MEMSTATUS, 0);
    return functions;
}

}  // namespace

const SqliteFunctions& Sqlite() {
    // A function-local static is built once even when threads race to it; when loading throws,
    // the next call tries again.
    static const SqliteFunctions functions = Load();
    return functions;
}

}  // namespace kolvane
