// The helpers of the message catalogue: composing texts from their placeholders and raising
// them with their error classes.
#include "engine/messages.h"

#include "engine/variant.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane {

// --- Composing messages ---------------------------------------------------------------------

std::string FormatMessage(std::string_view format, std::initializer_list<std::string_view> values) {
    std::string out;
    // The 16 spare bytes are only a guess at what the values add; longer values make the string
    // grow.
    out.reserve(format.size() + 16);
    // This pointer only moves forward, so each value is used at most once, in the order of the
    // placeholders.
    const std::string_view* next = values.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // The length test keeps a '%' at the very end from reading past the format. "%d" and "%s"
        // are treated alike, since numbers arrive already converted to text.
        const bool placeholder = format[i] == '%' && i + 1 < format.size() &&
                                 (format[i + 1] == 's' || format[i + 1] == 'd');
        // Once the values run out, a placeholder is copied like ordinary text: "(%d, length %d)"
        // with the single value "5" gives "(5, length %d)".
        if (placeholder && next != values.end()) {
            out += *next++;
            // Skips the letter after '%'; the loop's own increment skips the '%'.
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string FormatMessage1(const char* format, std::u16string_view value) {
    // The converted text is a temporary that lives until the call returns, long enough for the
    // view in the list.
    return FormatMessage(format, {TextToUtf8(value)});
}

// --- Compile errors -------------------------------------------------------------------------

void RaiseEngineError(const std::string& message) {
    throw Error(kEngineErrorClass, message);
}

// Joins the parts without FormatMessage, so a "%s" in the prefix or name stays as it is.
std::string QuotedNameMessage(const char* prefix, std::u16string_view name) {
    return std::string(prefix) + "'" + TextToUtf8(name) + "'";
}

std::string IncompatibleTypesMessage(std::u16string_view target, std::u16string_view source) {
    return std::string(kIncompatibleTypes) + ": '" + TextToUtf8(target) + "', '" +
           TextToUtf8(source) + "'";
}

// --- Values and conversions -----------------------------------------------------------------

void RaiseVariantTypeCast(std::uint16_t fromType, VarKind toKind) {
    Raise(kVariantTypeCastErrorClass,
          FormatMessage(kVariantTypeCastMessage, {VarTypeName(fromType), VarKindName(toKind)}));
}

void RaiseVariantOverflow(std::uint16_t fromType, VarKind toKind) {
    Raise(kVariantOverflowErrorClass,
          FormatMessage(kVariantOverflowMessage, {VarTypeName(fromType), VarKindName(toKind)}));
}

void RaiseVariantInvalidOp() {
    Raise(kVariantInvalidOpErrorClass, kVariantInvalidOpMessage);
}

void RaiseVariantBadIndex() {
    Raise(kVariantBadIndexErrorClass, kVariantBadIndexMessage);
}

void RaiseDivisionByZero(const char* className) {
    Raise(className, kDivisionByZeroMessage);
}

// The format needs a placeholder, or the text is left out of the message.
void RaiseConvertError(const char* format, std::u16string_view text) {
    Raise(kConvertErrorClass, FormatMessage1(format, text));
}

// --- Handles and objects --------------------------------------------------------------------

void RaiseInvalidObjectReference(std::int64_t handle) {
    Raise(kInvalidPointerErrorClass,
          FormatMessage(kInvalidObjectReferenceMessage, {std::to_string(handle)}));
}

void RaiseAbstractError() {
    Raise(kAbstractErrorClass, kAbstractError);
}

// This shares its class, EConvertError, with RaiseConvertError, so only the message tells the two
// apart.
void RaiseAssignError(const std::string& sourceClass, const std::string& targetClass) {
    Raise(kAssignErrorClass, FormatMessage(kAssignError, {sourceClass, targetClass}));
}

// --- Lists and streams ----------------------------------------------------------------------

void RaiseListIndexError(long long index) {
    // A negative index keeps its sign: -1 gives "List index out of bounds (-1)".
    Raise(kListErrorClass, FormatMessage(kListIndexOutOfBounds, {std::to_string(index)}));
}

}  // namespace kolvane
