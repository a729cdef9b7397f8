// Loading ICU at its first use: dlopen of the versioned libraries and one table of function
// pointers per library, resolved once per process.
#include "util/icu_library.h"

#include <dlfcn.h>

#include <string>

#include "util/error.h"

namespace kolvane {

namespace {

#define KOLVANE_ICU_RESOLVE(name)                                \
    functions.name = reinterpret_cast<decltype(functions.name)>( \
        FindSharedSymbol(library, fileName, KOLVANE_ICU_SYMBOL_NAME(name)));

IcuCommonFunctions LoadCommon() {
    const char* fileName = kIcuCommonLibrary;
    void* library = OpenSharedLibrary(fileName);
    IcuCommonFunctions functions;
    KOLVANE_ICU_COMMON_FUNCTIONS(KOLVANE_ICU_RESOLVE)
    return functions;
}

IcuI18nFunctions LoadI18n() {
    const char* fileName = kIcuI18nLibrary;
    void* library = OpenSharedLibrary(fileName);
    IcuI18nFunctions functions;
    KOLVANE_ICU_I18N_FUNCTIONS(KOLVANE_ICU_RESOLVE)
    return functions;
}

#undef KOLVANE_ICU_RESOLVE

bool IsAsciiUnit(char16_t c) {
    return c < 0x80;
}

char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

}  // namespace

void* OpenSharedLibrary(const char* fileName) {
    // RTLD_LOCAL keeps ICU's symbols out of the global namespace; only the table reaches them.
    void* library = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        std::string message = std::string(kIcuCannotLoadMessage) + fileName;
        if (reason != nullptr) message += std::string(" (") + reason + ")";
        Raise(kIcuErrorClass, message);
    }
    return library;
}

void* FindSharedSymbol(void* library, const char* fileName, const char* symbol) {
    ::dlerror();
    void* address = ::dlsym(library, symbol);
    if (address == nullptr) {
        Raise(kIcuErrorClass, std::string(kIcuMissingFunctionMessage) + symbol + " in " + fileName);
    }
    return address;
}

const IcuCommonFunctions& Icu() {
    // A function-local static is built once even when threads race to it; when loading throws,
    // the next call tries again.
    static const IcuCommonFunctions functions = LoadCommon();
    return functions;
}

const IcuI18nFunctions& IcuI18n() {
    static const IcuI18nFunctions functions = LoadI18n();
    return functions;
}

UChar32 IcuToUpper(UChar32 c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
    return Icu().u_toupper(c);
}

UChar32 IcuToLower(UChar32 c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    return Icu().u_tolower(c);
}

int IcuCaseCompare(std::u16string_view a, std::u16string_view b) {
    // Up to the first difference of two ASCII units the folded texts agree unit for unit, so
    // that difference decides. Anything non-ASCII before it (which may fold to several units,
    // or to ASCII) goes to ICU.
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    std::size_t at = 0;
    for (; at < common; ++at) {
        if (!IsAsciiUnit(a[at]) || !IsAsciiUnit(b[at])) break;
        const char16_t x = FoldAscii(a[at]);
        const char16_t y = FoldAscii(b[at]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (at == common) {
        if (a.size() == b.size()) return 0;
        // Every character folds to at least one unit: the longer text is the greater.
        return a.size() < b.size() ? -1 : 1;
    }
    UErrorCode status = U_ZERO_ERROR;
    return Icu().u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                  static_cast<int32_t>(b.size()),
                                  U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER, &status);
}

}  // namespace kolvane
