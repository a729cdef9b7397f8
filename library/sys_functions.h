// TfsSysFunctions: the engine's built-in library module, registered on the global unit.
//
// It provides what every script relies on: the basic type names, the constants True, False,
// nil and Null, the exception variables, the helpers that designators use for elements of
// Variant arrays ("__ArrayHelper") and characters of strings ("__StringHelper"), the library
// of conversion, formatting, date, string, arithmetic and other functions, and last the
// Variant type codes (varEmpty ... varByRef).
//
// Each function is a row of one table: its declaration, the handler that answers it and its
// category. The handler is stored in the function's helper at registration, so a call goes
// straight to it.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "engine/binding.h"
#include "engine/script.h"

namespace kolvane {

class TfsSysFunctions : public TfsRTTIModule {
  public:
    // Registers the module's items into [script].
    explicit TfsSysFunctions(TfsScript* script);

    // The categories the functions are registered under.
    static constexpr const char16_t* FCatConv = u"ctConv";
    static constexpr const char16_t* FCatDate = u"ctDate";
    static constexpr const char16_t* FCatFormat = u"ctFormat";
    static constexpr const char16_t* FCatMath = u"ctMath";
    static constexpr const char16_t* FCatOther = u"ctOther";
    static constexpr const char16_t* FCatStr = u"ctString";
};

// The function table in registration order, for the library reference.
std::span<const TfsFunctionRow> SysFunctionRows();

// Makes the module for [script] (the factory RTTIModules holds).
std::unique_ptr<TfsRTTIModule> MakeSysFunctions(TfsScript* script);

// The text [value] read as a decimal or hexadecimal ("$FF", "0xFF") integer that fits 32 bits
// ([wide] false) or 64 bits; raises EConvertError "'...' is not a valid integer value".
std::int64_t TextToInteger(std::u16string_view value, bool wide);

// [text] with every letter mapped to upper or lower case (simple one-to-one case mapping, so
// the length in UTF-16 code units is kept for letters of the basic plane).
std::u16string UpperCaseText(std::u16string_view text);
std::u16string LowerCaseText(std::u16string_view text);

// The local date and time now as a date-time value (days since 1899-12-30).
double NowDateTime();

}  // namespace kolvane
