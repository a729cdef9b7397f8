// Opening a shared library at its first use, for the libraries the programs do not link (libcurl,
// SQLite): dlopen and dlsym that raise an "EOSError" naming the library instead of returning
// nullptr.
#pragma once

#include <string_view>

namespace kolvane {

// Opens [file] (RTLD_NOW, RTLD_LOCAL: its symbols stay out of the global namespace); raises
// "Cannot load the [kind] library [file] (reason)".
void* OpenLibraryOrRaise(const char* file, std::string_view kind);

// The address of [name] in [library]; raises "[kind] library function missing: [name]".
void* LibraryFunctionOrRaise(void* library, const char* name, std::string_view kind);

}  // namespace kolvane
