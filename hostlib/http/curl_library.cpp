// Loading libcurl at its first use: dlopen, one table of function pointers, curl_global_init.
#include "hostlib/http/curl_library.h"

#include <string_view>

#include "util/shared_library.h"

namespace kolvane {

namespace {

constexpr std::string_view kCurlKind = "HTTP";

CurlFunctions Load() {
    void* library = OpenLibraryOrRaise(kCurlLibrary, kCurlKind);
    CurlFunctions functions;
#define KOLVANE_CURL_RESOLVE(member, function)                       \
    functions.member = reinterpret_cast<decltype(functions.member)>( \
        LibraryFunctionOrRaise(library, #function, kCurlKind));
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
