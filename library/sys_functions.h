// TfsSysFunctions: the engine's built-in library module, registered on the global unit.
//
// It provides what every script relies on: the basic type names, the constants True, False,
// nil and Null, the exception variables, the helpers that designators use for elements of
// Variant arrays ("__ArrayHelper") and characters of strings ("__StringHelper"), the library
// of conversion, formatting, date, string, arithmetic and other functions, and last the
// Variant type codes (varEmpty ... varByRef).
//
// The functions are answered by seven call-backs, one per group (to text, from text,
// formatting, dates, strings, arithmetic, others). Each function's branch is resolved once at
// registration and kept in the helper's tag, so a call switches on a number instead of
// comparing names.
#pragma once

#include <memory>
#include <string>

#include "engine/script.h"

namespace kolvane {

class TfsSysFunctions : public TfsRTTIModule {
  public:
    // Registers the module's items into [script].
    explicit TfsSysFunctions(TfsScript* script);

    // The categories the functions are registered under.
    const std::u16string FCatConv = u"ctConv";
    const std::u16string FCatDate = u"ctDate";
    const std::u16string FCatFormat = u"ctFormat";
    const std::u16string FCatMath = u"ctMath";
    const std::u16string FCatOther = u"ctOther";
    const std::u16string FCatStr = u"ctString";

  private:
    // The seven call-backs; [caller] carries the arguments and the branch in its tag.
    static Variant CallToText(TfsMethodHelper& caller);
    static Variant CallFromText(TfsMethodHelper& caller);
    static Variant CallFormat(TfsMethodHelper& caller);
    static Variant CallDate(TfsMethodHelper& caller);
    static Variant CallString(TfsMethodHelper& caller);
    static Variant CallMath(TfsMethodHelper& caller);
    static Variant CallOther(TfsMethodHelper& caller);
};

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
