// dlopen and dlsym for the libraries loaded at first use, raising EOSError on failure.
#include "util/shared_library.h"

#include <dlfcn.h>

#include <string>

#include "util/error.h"

namespace kolvane {

namespace {
constexpr const char* kLibraryErrorClass = "EOSError";
}  // namespace

// RTLD_NOW resolves the library's undefined symbols here, so an unmet dependency fails at this
// point and not at a later call. The handle is not closed here.
void* OpenLibraryOrRaise(const char* file, std::string_view kind) {
    void* library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // Taken before any other dl call, because dlerror returns the latest failure and clears
        // it; null drops the bracketed reason.
        const char* reason = ::dlerror();
        Raise(kLibraryErrorClass,
              "Cannot load the " + std::string(kind) + " library " + file +
                  (reason != nullptr ? std::string(" (") + reason + ")" : std::string()));
    }
    return library;
}

void* LibraryFunctionOrRaise(void* library, const char* name, std::string_view kind) {
    void* function = ::dlsym(library, name);
    // A null address counts as missing.
    if (function == nullptr) {
        Raise(kLibraryErrorClass, std::string(kind) + " library function missing: " + name);
    }
    return function;
}

}  // namespace kolvane
