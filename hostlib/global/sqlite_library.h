// SQLite, loaded when it is first needed: by the cookie reader, and by the database objects for
// the values of a SQLite file's result and for ending a statement on a stop (the backend for
// SQLite files has loaded it by then).
//
// Linking SQLite maps it at every process start and binds its thousand-odd symbols there (the
// library is built for immediate binding): some 30 page faults, a good part of an empty
// script's start-up, for what most scripts never use. It is opened with dlopen at its first use
// instead, and the few functions called are resolved into a table, once per process. It is the
// shared library, not a private copy, because the backend for SQLite files loads that same
// library: two copies of SQLite in one process do not see each other's file locks.
//
// The table's types are written out here (sqlite_library.cpp checks them against sqlite3.h),
// because the database backend's header puts SQLite's declarations into a namespace of its own
// and the two inclusions cannot meet in one file. Callers write Sqlite().open_v2(...) where they
// would write sqlite3_open_v2(...). When SQLite cannot be loaded, Sqlite() raises an "EOSError"
// naming the library; nothing is cached then, so a later call tries again.
#pragma once

struct sqlite3;
struct sqlite3_stmt;

namespace kolvane {

struct SqliteFunctions {
    int (*config)(int option, ...) = nullptr;
    int (*open_v2)(const char* file, sqlite3** database, int flags, const char* vfs) = nullptr;
    int (*close)(sqlite3* database) = nullptr;
    int (*prepare_v2)(sqlite3* database, const char* sql, int bytes, sqlite3_stmt** statement,
                      const char** tail) = nullptr;
    int (*step)(sqlite3_stmt* statement) = nullptr;
    int (*finalize)(sqlite3_stmt* statement) = nullptr;
    int (*reset)(sqlite3_stmt* statement) = nullptr;
    int (*clear_bindings)(sqlite3_stmt* statement) = nullptr;
    int (*stmt_status)(sqlite3_stmt* statement, int counter, int resetFlag) = nullptr;
    int (*stmt_readonly)(sqlite3_stmt* statement) = nullptr;
    int (*bind_parameter_index)(sqlite3_stmt* statement, const char* name) = nullptr;
    int (*bind_null)(sqlite3_stmt* statement, int index) = nullptr;
    int (*bind_int64)(sqlite3_stmt* statement, int index, long long value) = nullptr;
    int (*bind_double)(sqlite3_stmt* statement, int index, double value) = nullptr;
    int (*bind_text)(sqlite3_stmt* statement, int index, const char* text, int bytes,
                     void (*destructor)(void*)) = nullptr;
    sqlite3* (*db_handle)(sqlite3_stmt* statement) = nullptr;
    const char* (*errmsg)(sqlite3* database) = nullptr;
    int (*column_count)(sqlite3_stmt* statement) = nullptr;
    const char* (*column_name)(sqlite3_stmt* statement, int column) = nullptr;
    const char* (*column_decltype)(sqlite3_stmt* statement, int column) = nullptr;
    int (*column_type)(sqlite3_stmt* statement, int column) = nullptr;
    int (*column_int)(sqlite3_stmt* statement, int column) = nullptr;
    long long (*column_int64)(sqlite3_stmt* statement, int column) = nullptr;
    double (*column_double)(sqlite3_stmt* statement, int column) = nullptr;
    const unsigned char* (*column_text)(sqlite3_stmt* statement, int column) = nullptr;
    const void* (*column_blob)(sqlite3_stmt* statement, int column) = nullptr;
    int (*column_bytes)(sqlite3_stmt* statement, int column) = nullptr;
    void (*progress_handler)(sqlite3* database, int instructions, int (*handler)(void*),
                             void* argument) = nullptr;
};

// The functions, loading SQLite on the first call; raises EOSError when it cannot be loaded.
const SqliteFunctions& Sqlite();

}  // namespace kolvane
