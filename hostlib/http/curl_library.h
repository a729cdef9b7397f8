// libcurl, loaded when the first transfer needs it.
//
// Linking libcurl maps it and the two dozen libraries it depends on (TLS, compression, name
// resolution, ...) at every process start: about 18 ms, several times the start-up of a short
// script. Most scripts never download, so the client opens libcurl with dlopen at its first
// transfer and resolves the functions it uses into a table, once per process. curl.h still
// gives the types and constants, and through decltype the type of every pointer.
//
// Callers write Curl().easy_setopt(...) where they would write curl_easy_setopt(...). When
// libcurl cannot be loaded, Curl() raises an "EOSError" naming the library; nothing is cached
// then, so a later call tries again.
#pragma once

// The type-checking macros would replace the calls through the table by direct calls.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

namespace kolvane {

// The functions of libcurl the client uses: (member, libcurl function).
#define KOLVANE_CURL_FUNCTIONS(X)                    \
    X(global_init, curl_global_init)                 \
    X(easy_init, curl_easy_init)                     \
    X(easy_cleanup, curl_easy_cleanup)               \
    X(easy_setopt, curl_easy_setopt)                 \
    X(easy_getinfo, curl_easy_getinfo)               \
    X(easy_strerror, curl_easy_strerror)             \
    X(multi_init, curl_multi_init)                   \
    X(multi_cleanup, curl_multi_cleanup)             \
    X(multi_add_handle, curl_multi_add_handle)       \
    X(multi_remove_handle, curl_multi_remove_handle) \
    X(multi_perform, curl_multi_perform)             \
    X(multi_poll, curl_multi_poll)                   \
    X(multi_wakeup, curl_multi_wakeup)               \
    X(multi_info_read, curl_multi_info_read)         \
    X(slist_append, curl_slist_append)               \
    X(slist_free_all, curl_slist_free_all)

#define KOLVANE_CURL_POINTER(member, function) decltype(&::function) member = nullptr;
struct CurlFunctions {
    KOLVANE_CURL_FUNCTIONS(KOLVANE_CURL_POINTER)
};
#undef KOLVANE_CURL_POINTER

// The file to open: the shared-object name of the libcurl the build found (the build defines
// it), else the name of libcurl 4.
#ifdef KOLVANE_CURL_LIBRARY
inline constexpr const char* kCurlLibrary = KOLVANE_CURL_LIBRARY;
#else
inline constexpr const char* kCurlLibrary = "libcurl.so.4";
#endif

// The functions, loading libcurl and initialising it on the first call; raises EOSError when
// it cannot be loaded.
const CurlFunctions& Curl();

}  // namespace kolvane
