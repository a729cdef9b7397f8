// ICU, loaded when the first operation needs it.
//
// Most scripts never convert a charset, collate or map a non-ASCII case, so the programs do not
// link ICU: mapping its three libraries costs every process start several milliseconds. Instead
// the first call that needs ICU opens it with dlopen and resolves the functions Kolvane uses into
// a table, once per process. ICU's headers still give the types, the constants and, through
// decltype, the type of every pointer; the symbol names carry the installed version's suffix
// (ucnv_open is ucnv_open_72), which the headers' renaming macros supply, so the build follows
// whichever ICU it was compiled against.
//
// Callers write Icu().ucnv_open(...) where they wrote ucnv_open(...). When ICU cannot be loaded,
// Icu() and IcuI18n() raise an "EOSError" naming the library; nothing is cached then, so a later
// call tries again.
#pragma once

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>
#include <unicode/utrans.h>
#include <unicode/uvernum.h>

#include <string>
#include <string_view>

namespace kolvane {

// The functions of the common library (libicuuc): converters, case mapping, the default locale.
#define KOLVANE_ICU_COMMON_FUNCTIONS(X) \
    X(ucnv_open)                        \
    X(ucnv_close)                       \
    X(ucnv_reset)                       \
    X(ucnv_setSubstChars)               \
    X(ucnv_toUChars)                    \
    X(ucnv_fromUChars)                  \
    X(u_strToUpper)                     \
    X(u_strCaseCompare)                 \
    X(u_toupper)                        \
    X(u_tolower)                        \
    X(uloc_getDefault)

// The functions of the internationalisation library (libicui18n): collation, transliteration.
#define KOLVANE_ICU_I18N_FUNCTIONS(X) \
    X(ucol_open)                      \
    X(ucol_setStrength)               \
    X(ucol_strcoll)                   \
    X(utrans_openU)                   \
    X(utrans_transUChars)             \
    X(utrans_close)

// The name a function has in the library: the renamed name ("ucnv_open_72"), as text.
#define KOLVANE_ICU_SYMBOL_NAME(name) KOLVANE_ICU_SYMBOL_TEXT(name)
#define KOLVANE_ICU_SYMBOL_TEXT(name) #name

// A member per function, named and typed as ICU's own declaration (the renaming macros apply
// to the member names too, so Icu().ucnv_open reads as the plain call does).
#define KOLVANE_ICU_POINTER(name) decltype(&::name) name = nullptr;

struct IcuCommonFunctions {
    KOLVANE_ICU_COMMON_FUNCTIONS(KOLVANE_ICU_POINTER)
};

struct IcuI18nFunctions {
    KOLVANE_ICU_I18N_FUNCTIONS(KOLVANE_ICU_POINTER)
};

#undef KOLVANE_ICU_POINTER

// The file names of the libraries: the shared-object names of the ICU the build found (the
// build defines them), else those the headers' version gives ("libicuuc.so.72", ...).
#ifdef KOLVANE_ICU_COMMON_LIBRARY
inline constexpr const char* kIcuCommonLibrary = KOLVANE_ICU_COMMON_LIBRARY;
inline constexpr const char* kIcuI18nLibrary = KOLVANE_ICU_I18N_LIBRARY;
#else
inline constexpr const char* kIcuCommonLibrary = "libicuuc.so." U_ICU_VERSION_SHORT;
inline constexpr const char* kIcuI18nLibrary = "libicui18n.so." U_ICU_VERSION_SHORT;
#endif

// The error raised when ICU cannot be loaded, and its messages.
inline constexpr const char* kIcuErrorClass = "EOSError";
inline constexpr std::string_view kIcuCannotLoadMessage = "Cannot load the Unicode library ";
inline constexpr std::string_view kIcuMissingFunctionMessage = "Unicode library function missing: ";

// The common functions, loading libicuuc on the first call; raises EOSError when it fails.
const IcuCommonFunctions& Icu();

// The internationalisation functions, loading libicui18n on the first call; raises EOSError
// when it fails.
const IcuI18nFunctions& IcuI18n();

// Opens the shared library [fileName] for good (it is never closed); raises EOSError naming it
// when it cannot be opened.
void* OpenSharedLibrary(const char* fileName);

// The address of [symbol] in [library] (a handle of OpenSharedLibrary named [fileName]); raises
// EOSError naming both when the library lacks it.
void* FindSharedSymbol(void* library, const char* fileName, const char* symbol);

// u_toupper and u_tolower that answer ASCII themselves, so plain text never loads ICU.
UChar32 IcuToUpper(UChar32 c);
UChar32 IcuToLower(UChar32 c);

// u_strCaseCompare with default case folding in code point order; the sign of the result
// orders [a] and [b]. Texts that are both ASCII are compared without ICU.
int IcuCaseCompare(std::u16string_view a, std::u16string_view b);

}  // namespace kolvane
