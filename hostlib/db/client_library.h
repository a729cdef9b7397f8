// Functions of the servers' client libraries (libpq, MariaDB's client), taken from the copies
// the SOCI backends have loaded. The programs link neither library: every start would pay for
// them and the libraries they bring, for what most scripts never use.
#pragma once

#include <dlfcn.h>

namespace kolvane {

inline constexpr const char* kPostgresqlClientLibrary = "libpq.so.5";
inline constexpr const char* kMysqlClientLibrary = "libmariadb.so.3";

// [name] from the client library [library] once a backend has loaded it; nullptr before.
template <typename Function>
Function LoadedClientFunction(const char* library, const char* name) {
    void* handle = ::dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    return reinterpret_cast<Function>(::dlsym(handle, name));
}

}  // namespace kolvane
