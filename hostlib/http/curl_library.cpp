// Loading libcurl at its first use: dlopen, one table of function pointers, curl_global_init.
#include "hostlib/http/curl_library.h"

#include <dlfcn.h>

#include <string>

#include "util/error.h"

namespace kolvane {

namespace {

constexpr const char* kCurlErrorClass = "EOSError";

CurlFunctions Load() {
    // RTLD_LOCAL keeps libcurl's symbols out of the global namespace; only the table reaches
    // them.
    void* library = ::dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        Raise(kCurlErrorClass, std::string("Cannot load the HTTP library ") + kCurlLibrary +
                                   (reason != nullptr ? std::string(" (") + reason + ")" : ""));
    }
    CurlFunctions functions;
#define KOLVANE_CURL_RESOLVE(member, function)                                                    \
    functions.member = reinterpret_cast<decltype(functions.member)>(::dlsym(library, #function)); \
    if (functions.member == nullptr) {                                                            \
        Raise(kCurlErrorClass, std::string("HTTP library function missing: ") + #function);       \
    }
    KOLVANE_CURL_FUNCTIONS(KOLVANE_CURL_RESOLVE)
#undef KOLVANE_CURL_RESOLVE
    functions.global_init(CURL_GLOBAL_DEFAULT);
    return functions;
}

}  // namespace

const CurlFunctions& Curl() {
    // A function-local static is built once even when threads race to it; when loading throws,
    // the next call tries again.
    static const CurlFunctions functions = Load();
    return functions;
}

}  // namespace kolvane
