// TfsSysFunctions: the built-in library's registrations and its seven call-backs.
#include "library/sys_functions.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/utf16.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <vector>

#include "engine/messages.h"
#include "library/date_time_format.h"
#include "library/float_format.h"
#include "library/format_text.h"
#include "library/mask_text.h"
#include "engine/variant_operations.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/icu_library.h"
#include "util/random.h"

namespace kolvane {

namespace {

// The functions of the library, in registration order; the value is the helper's tag.
enum class SysFunction : int {
    kIntToStr = 1,
    kFloatToStr,
    kDateToStr,
    kTimeToStr,
    kDateTimeToStr,
    kVarToStr,
    kStrToInt,
    kStrToInt64,
    kStrToFloat,
    kStrToDate,
    kStrToTime,
    kStrToDateTime,
    kFormat,
    kFormatFloat,
    kFormatDateTime,
    kFormatMaskText,
    kEncodeDate,
    kDecodeDate,
    kEncodeTime,
    kDecodeTime,
    kDate,
    kTime,
    kNow,
    kDayOfWeek,
    kIsLeapYear,
    kDaysInMonth,
    kLength,
    kCopy,
    kPos,
    kDelete,
    kDeleteStr,
    kInsert,
    kUppercase,
    kLowercase,
    kTrim,
    kNameCase,
    kCompareText,
    kChr,
    kOrd,
    kSetLength,
    kRound,
    kTrunc,
    kInt,
    kFrac,
    kSqrt,
    kAbs,
    kSin,
    kCos,
    kArcTan,
    kTan,
    kExp,
    kLn,
    kPi,
    kInc,
    kDec,
    kRaiseException,
    kShowMessage,
    kRandomize,
    kRandom,
    kValidInt,
    kValidFloat,
    kValidDate,
    kCreateOleObject,
    kVarArrayCreate,
    kVarType,
};

// Which call-back answers a function.
enum class SysGroup { kToText, kFromText, kFormat, kDate, kString, kMath, kOther };

// Which of the module's categories a function is listed under.
enum class SysCategory { kConv, kDate, kFormat, kMath, kOther, kStr };

struct SysFunctionEntry {
    const char16_t* declaration;
    SysCategory category;
    SysGroup group;
    SysFunction branch;
};

using enum SysCategory;
using G = SysGroup;
using F = SysFunction;

constexpr std::array<SysFunctionEntry, 65> kSysFunctions{{
    {u"function IntToStr(i: Integer): String", kConv, G::kToText, F::kIntToStr},
    {u"function FloatToStr(e: Extended): String", kConv, G::kToText, F::kFloatToStr},
    {u"function DateToStr(e: Extended): String", kConv, G::kToText, F::kDateToStr},
    {u"function TimeToStr(e: Extended): String", kConv, G::kToText, F::kTimeToStr},
    {u"function DateTimeToStr(e: Extended): String", kConv, G::kToText, F::kDateTimeToStr},
    {u"function VarToStr(v: Variant): String", kConv, G::kOther, F::kVarToStr},
    {u"function StrToInt(s: String): Integer", kConv, G::kFromText, F::kStrToInt},
    {u"function StrToInt64(s: String): Integer", kConv, G::kFromText, F::kStrToInt64},
    {u"function StrToFloat(s: String): Extended", kConv, G::kFromText, F::kStrToFloat},
    {u"function StrToDate(s: String): Extended", kConv, G::kFromText, F::kStrToDate},
    {u"function StrToTime(s: String): Extended", kConv, G::kFromText, F::kStrToTime},
    {u"function StrToDateTime(s: String): Extended", kConv, G::kFromText, F::kStrToDateTime},
    {u"function Format(Fmt: String; Args: array): String", kFormat, G::kFormat, F::kFormat},
    {u"function FormatFloat(Fmt: String; Value: Extended): String", kFormat, G::kFormat,
     F::kFormatFloat},
    {u"function FormatDateTime(Fmt: String; DateTime: TDateTime): String", kFormat, G::kFormat,
     F::kFormatDateTime},
    {u"function FormatMaskText(EditMask: string; Value: string): string", kFormat, G::kFormat,
     F::kFormatMaskText},
    {u"function EncodeDate(Year, Month, Day: Word): TDateTime", kDate, G::kDate, F::kEncodeDate},
    {u"procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word)", kDate, G::kDate,
     F::kDecodeDate},
    {u"function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime", kDate, G::kDate,
     F::kEncodeTime},
    {u"procedure DecodeTime(Time: TDateTime; var Hour, Min, Sec, MSec: Word)", kDate, G::kDate,
     F::kDecodeTime},
    {u"function Date: TDateTime", kDate, G::kDate, F::kDate},
    {u"function Time: TDateTime", kDate, G::kDate, F::kTime},
    {u"function Now: TDateTime", kDate, G::kDate, F::kNow},
    {u"function DayOfWeek(aDate: TDateTime): Integer", kDate, G::kDate, F::kDayOfWeek},
    {u"function IsLeapYear(Year: Word): Boolean", kDate, G::kDate, F::kIsLeapYear},
    {u"function DaysInMonth(nYear, nMonth: Integer): Integer", kDate, G::kDate, F::kDaysInMonth},
    {u"function Length(s: Variant): Integer", kStr, G::kString, F::kLength},
    {u"function Copy(s: String; from, count: Integer): String", kStr, G::kString, F::kCopy},
    {u"function Pos(substr, s: String): Integer", kStr, G::kString, F::kPos},
    {u"procedure Delete(var s: String; from, count: Integer)", kStr, G::kString, F::kDelete},
    {u"procedure DeleteStr(var s: String; from, count: Integer)", kStr, G::kString, F::kDeleteStr},
    {u"procedure Insert(s: String; var s2: String; pos: Integer)", kStr, G::kString, F::kInsert},
    {u"function Uppercase(s: String): String", kStr, G::kString, F::kUppercase},
    {u"function Lowercase(s: String): String", kStr, G::kString, F::kLowercase},
    {u"function Trim(s: String): String", kStr, G::kString, F::kTrim},
    {u"function NameCase(s: String): String", kStr, G::kString, F::kNameCase},
    {u"function CompareText(s, s1: String): Integer", kStr, G::kString, F::kCompareText},
    {u"function Chr(i: Integer): Char", kStr, G::kString, F::kChr},
    {u"function Ord(ch: Char): Integer", kStr, G::kString, F::kOrd},
    {u"procedure SetLength(var S: Variant; L: Integer)", kStr, G::kString, F::kSetLength},
    {u"function Round(e: Extended): Integer", kMath, G::kMath, F::kRound},
    {u"function Trunc(e: Extended): Integer", kMath, G::kMath, F::kTrunc},
    {u"function Int(e: Extended): Integer", kMath, G::kMath, F::kInt},
    {u"function Frac(X: Extended): Extended", kMath, G::kMath, F::kFrac},
    {u"function Sqrt(e: Extended): Extended", kMath, G::kMath, F::kSqrt},
    {u"function Abs(e: Extended): Extended", kMath, G::kMath, F::kAbs},
    {u"function Sin(e: Extended): Extended", kMath, G::kMath, F::kSin},
    {u"function Cos(e: Extended): Extended", kMath, G::kMath, F::kCos},
    {u"function ArcTan(X: Extended): Extended", kMath, G::kMath, F::kArcTan},
    {u"function Tan(X: Extended): Extended", kMath, G::kMath, F::kTan},
    {u"function Exp(X: Extended): Extended", kMath, G::kMath, F::kExp},
    {u"function Ln(X: Extended): Extended", kMath, G::kMath, F::kLn},
    {u"function Pi: Extended", kMath, G::kMath, F::kPi},
    {u"procedure Inc(var i: Integer; incr: Integer = 1)", kOther, G::kOther, F::kInc},
    {u"procedure Dec(var i: Integer; decr: Integer = 1)", kOther, G::kOther, F::kDec},
    {u"procedure RaiseException(Param: String)", kOther, G::kOther, F::kRaiseException},
    {u"procedure ShowMessage(Msg: Variant)", kOther, G::kOther, F::kShowMessage},
    {u"procedure Randomize", kOther, G::kOther, F::kRandomize},
    {u"function Random: Extended", kOther, G::kOther, F::kRandom},
    {u"function ValidInt(cInt: String): Boolean", kOther, G::kOther, F::kValidInt},
    {u"function ValidFloat(cFlt: String): Boolean", kOther, G::kOther, F::kValidFloat},
    {u"function ValidDate(cDate: String): Boolean", kOther, G::kOther, F::kValidDate},
    {u"function CreateOleObject(ClassName: String): Variant", kOther, G::kOther,
     F::kCreateOleObject},
    {u"function VarArrayCreate(Bounds: Array; Typ: Integer): Variant", kOther, G::kOther,
     F::kVarArrayCreate},
    {u"function VarType(V: Variant): Integer", kOther, G::kOther, F::kVarType},
}};

// The Variant type codes scripts see as constants.
struct TypeCode {
    const char16_t* name;
    std::int32_t value;
};
constexpr TypeCode kTypeCodes[] = {
    {u"varEmpty", 0},     {u"varNull", 1},      {u"varSmallint", 2},    {u"varInteger", 3},
    {u"varSingle", 4},    {u"varDouble", 5},    {u"varCurrency", 6},    {u"varDate", 7},
    {u"varOleStr", 8},    {u"varDispatch", 9},  {u"varError", 10},      {u"varBoolean", 11},
    {u"varVariant", 12},  {u"varUnknown", 13},  {u"varShortInt", 16},   {u"varByte", 17},
    {u"varWord", 18},     {u"varLongWord", 19}, {u"varInt64", 20},      {u"varStrArg", 72},
    {u"varString", 256},  {u"varAny", 257},     {u"varTypeMask", 4095}, {u"varArray", 8192},
    {u"varByRef", 16384},
};

SysFunction Branch(const TfsMethodHelper& caller) {
    return static_cast<SysFunction>(caller.tag_);
}

// [message] with its "%s" replaced by [argument].
std::string WithArgument(const char* message, std::u16string_view argument) {
    std::string text = message;
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, TextToUtf8(argument));
    return text;
}

// --- Integers from text -----------------------------------------------------------------------

// Reads [value] as the platform's integer reader does: leading spaces, an optional sign, then
// decimal digits or hexadecimal digits after "$", "x" or "0x", and nothing after them. A
// decimal value must fit the signed range; a hexadecimal one may use every bit of the width
// (so "$FFFFFFFF" is -1 as a 32-bit value).
bool ReadInteger(std::u16string_view value, bool wide, std::int64_t& result) {
    std::size_t at = 0;
    while (at < value.size() && value[at] == u' ') ++at;
    bool negative = false;
    if (at < value.size() && (value[at] == u'+' || value[at] == u'-')) {
        negative = value[at] == u'-';
        ++at;
    }
    bool hex = false;
    if (at < value.size() && (value[at] == u'$' || value[at] == u'x' || value[at] == u'X')) {
        hex = true;
        ++at;
    } else if (at + 1 < value.size() && value[at] == u'0' &&
               (value[at + 1] == u'x' || value[at + 1] == u'X')) {
        hex = true;
        at += 2;
    }
    if (at == value.size()) return false;
    const std::uint64_t limit = hex ? (wide ? ~std::uint64_t{0} : 0xFFFFFFFFull)
                                    : (wide ? std::uint64_t{1} << 63 : std::uint64_t{1} << 31);
    const std::uint64_t base = hex ? 16 : 10;
    std::uint64_t magnitude = 0;
    for (; at < value.size(); ++at) {
        const char16_t c = value[at];
        std::uint64_t digit;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (hex && c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (hex && c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else {
            return false;
        }
        if (magnitude > (limit - digit) / base) return false;
        magnitude = magnitude * base + digit;
    }
    if (hex) {
        // Hexadecimal digits give the bit pattern of the width.
        std::int64_t bits = wide ? static_cast<std::int64_t>(magnitude)
                                 : static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
        result = negative ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(bits)) : bits;
        if (!wide) result = static_cast<std::int32_t>(result);
        return true;
    }
    if (!negative && magnitude == limit) return false;  // one past the largest positive value
    result =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

// --- Text ---------------------------------------------------------------------------------

// [text] with each code point passed through [map].
template <typename Map>
std::u16string MapCodePoints(std::u16string_view text, Map map) {
    std::u16string result;
    result.reserve(text.size());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < length;) {
        UChar32 c;
        U16_NEXT(text.data(), at, length, c);
        const UChar32 mapped = map(c);
        if (U_IS_BMP(mapped)) {
            result.push_back(static_cast<char16_t>(mapped));
        } else {
            result.push_back(static_cast<char16_t>(U16_LEAD(mapped)));
            result.push_back(static_cast<char16_t>(U16_TRAIL(mapped)));
        }
    }
    return result;
}

// Removes leading and trailing characters up to and including the space.
std::u16string TrimText(std::u16string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && text[first] <= u' ') ++first;
    while (last > first && text[last - 1] <= u' ') --last;
    return std::u16string(text.substr(first, last - first));
}

// The text in lower case, with its first character and every character after a space in
// upper case.
std::u16string NameCaseText(std::u16string_view text) {
    std::u16string result = LowerCaseText(text);
    for (std::size_t at = 0; at < result.size(); ++at) {
        if (at != 0 && result[at - 1] != u' ') continue;
        const UChar32 upper = IcuToUpper(result[at]);
        // Surrogates and letters whose upper case lies outside the basic plane stay as they are.
        if (U_IS_BMP(upper)) result[at] = static_cast<char16_t>(upper);
    }
    return result;
}

// Compares with the user locale's collation, ignoring case; -1, 0 or 1.
int CompareTextCollated(std::u16string_view left, std::u16string_view right) {
    // One collator for the process: comparing through a collator that nobody changes is safe
    // from several threads.
    static UCollator* const collator = [] {
        // The C and POSIX locales map to a collation that orders ASCII by code, case
        // included; the root collation stands in for them.
        const char* locale = Icu().uloc_getDefault();
        if (std::strcmp(locale, "en_US_POSIX") == 0) locale = "";
        UErrorCode status = U_ZERO_ERROR;
        UCollator* opened = IcuI18n().ucol_open(locale, &status);
        if (U_FAILURE(status)) return static_cast<UCollator*>(nullptr);
        IcuI18n().ucol_setStrength(opened, UCOL_SECONDARY);
        return opened;
    }();
    if (collator == nullptr) {
        const std::u16string a = UpperCaseText(left);
        const std::u16string b = UpperCaseText(right);
        return a < b ? -1 : (a == b ? 0 : 1);
    }
    const UCollationResult result =
        IcuI18n().ucol_strcoll(collator, left.data(), static_cast<std::int32_t>(left.size()),
                               right.data(), static_cast<std::int32_t>(right.size()));
    return result == UCOL_LESS ? -1 : (result == UCOL_EQUAL ? 0 : 1);
}

// Copy: the range clipped to the text; a start below 1 starts at the first character.
std::u16string CopyText(std::u16string_view text, std::int32_t from, std::int32_t count) {
    const auto length = static_cast<std::int64_t>(text.size());
    std::int64_t start = from < 1 ? 0 : std::min<std::int64_t>(std::int64_t{from} - 1, length);
    const std::int64_t taken = count < 0 ? 0 : std::min<std::int64_t>(count, length - start);
    return std::u16string(
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(taken)));
}

// Delete: removes [count] characters from position [from]; nothing when [from] lies outside
// the text or [count] is not positive.
std::u16string DeleteText(std::u16string text, std::int32_t from, std::int32_t count) {
    const auto length = static_cast<std::int64_t>(text.size());
    if (from < 1 || from > length || count <= 0) return text;
    const std::int64_t start = from - 1;
    const std::int64_t removed = std::min<std::int64_t>(count, length - start);
    text.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(removed));
    return text;
}

// Insert: [insertion] goes before position [pos] of [text], clipped to the text's ends.
std::u16string InsertText(std::u16string_view insertion, std::u16string text, std::int32_t pos) {
    const auto length = static_cast<std::int64_t>(text.size());
    const std::int64_t at = std::clamp<std::int64_t>(std::int64_t{pos} - 1, 0, length);
    text.insert(static_cast<std::size_t>(at), insertion);
    return text;
}

// Pos: the 1-based position of the first [needle] in [text]; 0 when missing or empty.
std::int32_t PosText(std::u16string_view needle, std::u16string_view text) {
    if (needle.empty()) return 0;
    const std::size_t at = text.find(needle);
    return at == std::u16string_view::npos ? 0 : static_cast<std::int32_t>(at + 1);
}

// SetLength: text of any string kind is cut or lengthened (with spaces); any other value is
// taken as an array and redimensioned to [length] elements.
Variant ResizeValue(const Variant& value, std::int32_t length) {
    if (value.IsString()) {
        std::u16string text = value.ToText();
        text.resize(static_cast<std::size_t>(std::max<std::int32_t>(length, 0)), u' ');
        return Variant::FromText(std::move(text));
    }
    Variant array = value;
    array.ArrayRedim(length - 1);
    return array;
}

// --- Arithmetic ---------------------------------------------------------------------------

// A floating-point result, raising the platform's floating-point errors for a result outside
// the function's domain (the square root or logarithm of a negative number, the logarithm of
// zero) or one that overflows.
double CheckedFloat(double result, double argument) {
    if (std::isnan(result) && !std::isnan(argument))
        Raise(sys_errors::kInvalidOpErrorClass, sys_errors::kInvalidOpMessage);
    if (std::isinf(result) && !std::isinf(argument)) {
        if (argument == 0) Raise(kZeroDivideErrorClass, sys_errors::kZeroDivideMessage);
        Raise(sys_errors::kOverflowErrorClass, sys_errors::kOverflowMessage);
    }
    return result;
}

// A float made a 32-bit Integer: it must fit, else the Variant overflow error.
Variant IntegerFromFloat(double value) {
    return Variant::FromInteger(Variant::FromDouble(value).ToInteger());
}

// --- Formatting and dates ---------------------------------------------------------------

// A date part as a Word value (the parts are never negative and fit 16 bits).
Variant WordValue(int part) {
    return Variant::FromWord(static_cast<std::uint16_t>(part));
}

// The longest short-string text of [text] in the ANSI code page: its characters converted to
// that code page (what it cannot represent becomes "?"), up to 255 bytes, cut between
// characters, and read back as text.
std::u16string ShortAnsiText(std::u16string_view text) {
    constexpr std::size_t kShortStringBytes = 255;
    const CodePage ansi = AnsiCodePage();
    std::string bytes = EncodeText(text, ansi);
    if (bytes.size() > kShortStringBytes) {
        // Too long: add character by character until the next one would not fit.
        bytes.clear();
        const auto length = static_cast<std::int32_t>(text.size());
        for (std::int32_t at = 0; at < length;) {
            const std::int32_t start = at;
            U16_FWD_1(text.data(), at, length);
            const std::string encoded = EncodeText(
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)),
                ansi);
            if (bytes.size() + encoded.size() > kShortStringBytes) break;
            bytes += encoded;
        }
    }
    return DecodeBytes(bytes, ansi);
}

// One element of Format's array as the argument kind its Variant kind stands for.
FormatArg FormatArgFromElement(const Variant& element) {
    switch (element.Kind()) {
        case VarKind::SmallInt:
        case VarKind::Integer:
        case VarKind::ShortInt:
        case VarKind::Byte:
        case VarKind::Word:
        case VarKind::LongWord:
            // A LongWord above the Integer range passes its 32 bits, as the platform does.
            return FormatArg::FromInteger(
                static_cast<std::int32_t>(static_cast<std::uint32_t>(element.IntegerValue())));
        case VarKind::Single:
        case VarKind::Double:
        case VarKind::Currency:
        case VarKind::Date:
            return FormatArg::FromFloat(element.ToDouble());
        case VarKind::Boolean:
            return FormatArg::FromBoolean(element.BooleanValue());
        case VarKind::Int64:
            return FormatArg::FromInt64(element.IntegerValue());
        case VarKind::UnicodeString:
            return FormatArg::FromText(element.Text());
        case VarKind::String:
            return FormatArg::FromNarrow(ShortAnsiText(element.ToText()));
        default:
            // Empty, Null, Error, Dispatch values and nested arrays.
            return FormatArg::FromInteger(0);
    }
}

// Format's Args: the elements of the array's first dimension, in order.
std::vector<FormatArg> FormatArgsFromArray(const Variant& array) {
    const std::int32_t low = array.ArrayLowBound(1);
    const std::int32_t high = array.ArrayHighBound(1);
    std::vector<FormatArg> args;
    args.reserve(static_cast<std::size_t>(std::int64_t{high} - low + 1));
    for (std::int32_t i = low; i <= high; ++i)
        args.push_back(FormatArgFromElement(array.ArrayGet(i)));
    return args;
}

// --- Others -------------------------------------------------------------------------------

// ShowMessage: the first hook along the caller's Parent chain shows the box; without one the
// text goes to standard error as a line.
void ShowMessageText(TfsMethodHelper& caller, const std::u16string& text) {
    for (TfsScript* script = caller.Prog(); script != nullptr; script = script->Parent()) {
        if (script->onShowMessage_) {
            script->onShowMessage_(text);
            return;
        }
    }
    std::cerr << TextToUtf8(text) << std::endl;
}

// The element kinds an array may be created with, from a type code.
VarKind ArrayElementKindFromCode(std::int32_t code) {
    switch (code) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 9:
        case 10:
        case 11:
        case 12:
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
            return static_cast<VarKind>(code);
        case 8:  // OLE strings are held as UTF-16 text
            return VarKind::UnicodeString;
        default:
            Raise(sys_errors::kBadVarTypeErrorClass, sys_errors::kBadVarTypeMessage);
    }
}

// VarArrayCreate: bounds taken in (low, high) pairs, one pair per dimension.
Variant CreateArray(const Variant& bounds, std::int32_t typeCode) {
    if (!bounds.IsArray() || bounds.ArrayDimCount() != 1) {
        Raise(sys_errors::kArrayCreateErrorClass, sys_errors::kArrayCreateMessage);
    }
    const std::int64_t count = bounds.ArrayElementCount();
    if (count == 0 || count % 2 != 0 || count / 2 > kMaxArrayDimensions) {
        Raise(sys_errors::kArrayCreateErrorClass, sys_errors::kArrayCreateMessage);
    }
    const VarKind elementKind = ArrayElementKindFromCode(typeCode);
    const std::int32_t low = bounds.ArrayLowBound(1);
    std::vector<ArrayBound> dimensions;
    for (std::int64_t i = 0; i < count; i += 2) {
        ArrayBound bound;
        bound.low = bounds.ArrayGet(static_cast<std::int32_t>(low + i)).ToInteger();
        bound.high = bounds.ArrayGet(static_cast<std::int32_t>(low + i + 1)).ToInteger();
        if (std::int64_t{bound.high} < std::int64_t{bound.low} - 1) {
            Raise(sys_errors::kArrayCreateErrorClass, sys_errors::kArrayCreateMessage);
        }
        dimensions.push_back(bound);
    }
    return Variant::MakeArray(std::span<const ArrayBound>(dimensions), elementKind);
}

}  // namespace

std::int64_t TextToInteger(std::u16string_view value, bool wide) {
    std::int64_t result = 0;
    if (!ReadInteger(value, wide, result)) {
        Raise(kConvertErrorClass, WithArgument(sys_errors::kInvalidIntegerMessage, value));
    }
    return result;
}

std::u16string UpperCaseText(std::u16string_view text) {
    return MapCodePoints(text, [](UChar32 c) { return IcuToUpper(c); });
}

std::u16string LowerCaseText(std::u16string_view text) {
    return MapCodePoints(text, [](UChar32 c) { return IcuToLower(c); });
}

double NowDateTime() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const std::int64_t milliseconds =
        duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // Local seconds since 1970-01-01, then days since 1899-12-30 (25569 days earlier).
    const std::int64_t localSeconds = static_cast<std::int64_t>(seconds) + local.tm_gmtoff;
    const std::int64_t days =
        localSeconds >= 0 ? localSeconds / 86400 : -((-localSeconds + 86399) / 86400);
    const std::int64_t secondOfDay = localSeconds - days * 86400;
    return static_cast<double>(days + 25569) +
           (static_cast<double>(secondOfDay) * 1000 + static_cast<double>(milliseconds)) /
               86400000.0;
}

TfsSysFunctions::TfsSysFunctions(TfsScript* script) : TfsRTTIModule(script) {
    using enum TfsVarType;
    struct TypeName {
        const char16_t* name;
        TfsVarType typ;
    };
    static constexpr TypeName kTypes[] = {
        {u"Byte", fvtInt},        {u"Word", fvtInt},       {u"Integer", fvtInt},
        {u"Longint", fvtInt},     {u"Cardinal", fvtInt},   {u"TColor", fvtInt},
        {u"Boolean", fvtBool},    {u"Real", fvtFloat},     {u"Single", fvtFloat},
        {u"Double", fvtFloat},    {u"Extended", fvtFloat}, {u"Currency", fvtFloat},
        {u"TDate", fvtFloat},     {u"TTime", fvtFloat},    {u"TDateTime", fvtFloat},
        {u"Char", fvtChar},       {u"String", fvtString},  {u"Variant", fvtVariant},
        {u"Pointer", fvtVariant}, {u"Array", fvtArray},    {u"Constructor", fvtConstructor},
    };
    for (const TypeName& type : kTypes) script->AddType(type.name, type.typ);

    script->AddConst(u"True", u"Boolean", Variant::FromBoolean(true));
    script->AddConst(u"False", u"Boolean", Variant::FromBoolean(false));
    script->AddConst(u"nil", u"Variant", Variant::FromByte(0));
    script->AddConst(u"Null", u"Variant", Variant::Null());

    script->AddVariable(u"ExceptionClassName", u"String", Variant::FromText(u""));
    script->AddVariable(u"ExceptionMessage", u"String", Variant::FromText(u""));

    auto* arrayHelper = new TfsArrayHelper(u"__ArrayHelper", 3, fvtVariant, u"Variant", 2);
    script->Add(arrayHelper->name_, arrayHelper);
    auto* stringHelper = new TfsStringHelper(u"__StringHelper");
    script->Add(stringHelper->name_, stringHelper);

    const auto callBack = [](Variant (*call)(TfsMethodHelper&)) {
        return TfsCallMethodNewEvent([call](std::int32_t, TfsClassVariable*, const std::u16string&,
                                            TfsMethodHelper& caller) { return call(caller); });
    };
    const TfsCallMethodNewEvent callBacks[] = {
        callBack(&CallToText), callBack(&CallFromText), callBack(&CallFormat), callBack(&CallDate),
        callBack(&CallString), callBack(&CallMath),     callBack(&CallOther),
    };
    const std::u16string* const categories[] = {&FCatConv, &FCatDate,  &FCatFormat,
                                                &FCatMath, &FCatOther, &FCatStr};
    for (const SysFunctionEntry& entry : kSysFunctions) {
        TfsMethodHelper* helper =
            script->AddMethod(entry.declaration, callBacks[static_cast<int>(entry.group)],
                              *categories[static_cast<int>(entry.category)]);
        if (helper != nullptr) helper->tag_ = static_cast<int>(entry.branch);
    }

    for (const TypeCode& code : kTypeCodes) {
        script->AddConst(code.name, u"Integer", Variant::FromInteger(code.value));
    }
}

Variant TfsSysFunctions::CallToText(TfsMethodHelper& caller) {
    const Variant argument = caller.ParamValues(0);
    switch (Branch(caller)) {
        case F::kIntToStr:
            return Variant::FromText(Utf8ToText(std::to_string(argument.ToInt64())));
        case F::kFloatToStr:
            return Variant::FromText(FloatToStr(argument.ToDouble()));
        case F::kDateToStr:
            return Variant::FromText(DateToStr(argument.ToDouble()));
        case F::kTimeToStr:
            return Variant::FromText(TimeToStr(argument.ToDouble()));
        case F::kDateTimeToStr:
            return Variant::FromText(DateTimeToStr(argument.ToDouble()));
        default:
            return Variant::Null();
    }
}

Variant TfsSysFunctions::CallFromText(TfsMethodHelper& caller) {
    const std::u16string text = caller.ParamValues(0).ToText();
    switch (Branch(caller)) {
        case F::kStrToInt:
            return Variant::FromInteger(static_cast<std::int32_t>(TextToInteger(text, false)));
        case F::kStrToInt64:
            return Variant::FromInt64(TextToInteger(text, true));
        case F::kStrToFloat:
            return Variant::FromDouble(StrToFloat(text));
        case F::kStrToDate:
            return Variant::FromDate(StrToDate(text));
        case F::kStrToTime:
            return Variant::FromDate(StrToTime(text));
        case F::kStrToDateTime:
            return Variant::FromDate(StrToDateTime(text));
        default:
            return Variant::Null();
    }
}

Variant TfsSysFunctions::CallFormat(TfsMethodHelper& caller) {
    switch (Branch(caller)) {
        case F::kFormat: {
            const std::vector<FormatArg> args = FormatArgsFromArray(caller.ParamValues(1));
            return Variant::FromText(
                Format(caller.ParamValues(0).ToText(), std::span<const FormatArg>(args)));
        }
        case F::kFormatFloat:
            return Variant::FromText(
                FormatFloat(caller.ParamValues(0).ToText(), caller.ParamValues(1).ToDouble()));
        case F::kFormatDateTime:
            return Variant::FromText(
                FormatDateTimeText(caller.ParamValues(0).ToText(), caller.ParamValues(1).ToDate()));
        case F::kFormatMaskText:
            return Variant::FromText(
                FormatMaskText(caller.ParamValues(0).ToText(), caller.ParamValues(1).ToText()));
        default:
            return Variant::Null();
    }
}

Variant TfsSysFunctions::CallDate(TfsMethodHelper& caller) {
    switch (Branch(caller)) {
        case F::kEncodeDate:
            return Variant::FromDate(EncodeDate(caller.ParamValues(0).ToInteger(),
                                                caller.ParamValues(1).ToInteger(),
                                                caller.ParamValues(2).ToInteger()));
        case F::kDecodeDate: {
            int year = 0, month = 0, day = 0;
            DecodeDate(caller.ParamValues(0).ToDate(), year, month, day);
            caller.SetParamValues(1, WordValue(year));
            caller.SetParamValues(2, WordValue(month));
            caller.SetParamValues(3, WordValue(day));
            return Variant::Null();
        }
        case F::kEncodeTime:
            return Variant::FromDate(
                EncodeTime(caller.ParamValues(0).ToInteger(), caller.ParamValues(1).ToInteger(),
                           caller.ParamValues(2).ToInteger(), caller.ParamValues(3).ToInteger()));
        case F::kDecodeTime: {
            int hour = 0, minute = 0, second = 0, millisecond = 0;
            DecodeTime(caller.ParamValues(0).ToDate(), hour, minute, second, millisecond);
            caller.SetParamValues(1, WordValue(hour));
            caller.SetParamValues(2, WordValue(minute));
            caller.SetParamValues(3, WordValue(second));
            caller.SetParamValues(4, WordValue(millisecond));
            return Variant::Null();
        }
        case F::kDayOfWeek:
            return WordValue(DayOfWeek(caller.ParamValues(0).ToDate()));
        case F::kIsLeapYear:
            return Variant::FromBoolean(IsLeapYear(caller.ParamValues(0).ToInteger()));
        case F::kDaysInMonth: {
            static constexpr int kDaysOfMonth[12] = {31, 28, 31, 30, 31, 30,
                                                     31, 31, 30, 31, 30, 31};
            const std::int32_t year = caller.ParamValues(0).ToInteger();
            const std::int32_t month = caller.ParamValues(1).ToInteger();
            // A month outside 1 to 12 has no days.
            if (month < 1 || month > 12) return Variant::FromInteger(0);
            const int leapDay = month == 2 && IsLeapYear(year) ? 1 : 0;
            return Variant::FromInteger(kDaysOfMonth[month - 1] + leapDay);
        }
        case F::kDate:
            return Variant::FromDate(std::floor(NowDateTime()));
        case F::kTime: {
            const double now = NowDateTime();
            return Variant::FromDate(now - std::floor(now));
        }
        case F::kNow:
            return Variant::FromDate(NowDateTime());
        default:
            return Variant::Null();
    }
}

Variant TfsSysFunctions::CallString(TfsMethodHelper& caller) {
    switch (Branch(caller)) {
        case F::kLength: {
            const Variant value = caller.ParamValues(0);
            if (value.IsArray()) {
                return Variant::FromInteger(value.ArrayHighBound(1) - value.ArrayLowBound(1) + 1);
            }
            return Variant::FromInteger(static_cast<std::int32_t>(value.ToText().size()));
        }
        case F::kCopy:
            return Variant::FromText(CopyText(caller.ParamValues(0).ToText(),
                                              caller.ParamValues(1).ToInteger(),
                                              caller.ParamValues(2).ToInteger()));
        case F::kPos:
            return Variant::FromInteger(
                PosText(caller.ParamValues(0).ToText(), caller.ParamValues(1).ToText()));
        case F::kDelete:
        case F::kDeleteStr:
            caller.SetParamValues(0,
                                  Variant::FromText(DeleteText(caller.ParamValues(0).ToText(),
                                                               caller.ParamValues(1).ToInteger(),
                                                               caller.ParamValues(2).ToInteger())));
            return Variant::Null();
        case F::kInsert:
            caller.SetParamValues(1,
                                  Variant::FromText(InsertText(caller.ParamValues(0).ToText(),
                                                               caller.ParamValues(1).ToText(),
                                                               caller.ParamValues(2).ToInteger())));
            return Variant::Null();
        case F::kUppercase:
            return Variant::FromText(UpperCaseText(caller.ParamValues(0).ToText()));
        case F::kLowercase:
            return Variant::FromText(LowerCaseText(caller.ParamValues(0).ToText()));
        case F::kTrim:
            return Variant::FromText(TrimText(caller.ParamValues(0).ToText()));
        case F::kNameCase:
            return Variant::FromText(NameCaseText(caller.ParamValues(0).ToText()));
        case F::kCompareText:
            return Variant::FromInteger(CompareTextCollated(caller.ParamValues(0).ToText(),
                                                            caller.ParamValues(1).ToText()));
        case F::kChr:
            return Variant::FromText(
                std::u16string(1, static_cast<char16_t>(caller.ParamValues(0).ToInteger())));
        case F::kOrd: {
            // The empty text has no first character; its code is taken as 0.
            const std::u16string text = caller.ParamValues(0).ToText();
            return Variant::FromWord(text.empty() ? 0 : text[0]);
        }
        case F::kSetLength:
            caller.SetParamValues(
                0, ResizeValue(caller.ParamValues(0), caller.ParamValues(1).ToInteger()));
            return Variant::Null();
        default:
            return Variant::Null();
    }
}

Variant TfsSysFunctions::CallMath(TfsMethodHelper& caller) {
    const SysFunction branch = Branch(caller);
    if (branch == F::kPi) return Variant::FromDouble(3.1415926535897932385);
    const double x = caller.ParamValues(0).ToDouble();
    switch (branch) {
        case F::kRound:
            // Fast path: the conversion to Integer rounds half to even and checks the range.
            return IntegerFromFloat(x);
        case F::kTrunc:
            return IntegerFromFloat(std::trunc(x));
        case F::kInt:
            return Variant::FromDouble(std::trunc(x));
        case F::kFrac:
            return Variant::FromDouble(x - std::trunc(x));
        case F::kSqrt:
            return Variant::FromDouble(CheckedFloat(std::sqrt(x), x));
        case F::kAbs:
            return Variant::FromDouble(std::fabs(x));
        case F::kSin:
            return Variant::FromDouble(std::sin(x));
        case F::kCos:
            return Variant::FromDouble(std::cos(x));
        case F::kArcTan:
            return Variant::FromDouble(std::atan(x));
        case F::kTan:
            return Variant::FromDouble(std::sin(x) / std::cos(x));
        case F::kExp:
            return Variant::FromDouble(CheckedFloat(std::exp(x), x));
        case F::kLn:
            return Variant::FromDouble(CheckedFloat(std::log(x), x));
        default:
            return Variant::Null();
    }
}

Variant TfsSysFunctions::CallOther(TfsMethodHelper& caller) {
    switch (Branch(caller)) {
        case F::kVarToStr:
            return Variant::FromText(caller.ParamValues(0).ValueToText());
        case F::kInc:
            caller.SetParamValues(0, VarAdd(caller.ParamValues(0), caller.ParamValues(1)));
            return Variant::Null();
        case F::kDec:
            caller.SetParamValues(0, VarSubtract(caller.ParamValues(0), caller.ParamValues(1)));
            return Variant::Null();
        case F::kRaiseException:
            Raise(sys_errors::kPlainExceptionClass,
                  TextToUtf8(caller.ParamValues(0).ValueToText()));
        case F::kShowMessage:
            ShowMessageText(caller, caller.ParamValues(0).ValueToText());
            return Variant::Null();
        case F::kRandomize:
            RandomizeFromClock();
            return Variant::Null();
        case F::kRandom:
            return Variant::FromDouble(RandomDouble());
        case F::kValidInt: {
            std::int64_t ignored = 0;
            return Variant::FromBoolean(
                ReadInteger(caller.ParamValues(0).ValueToText(), false, ignored));
        }
        case F::kValidFloat: {
            double ignored = 0;
            return Variant::FromBoolean(
                TryStrToFloat(caller.ParamValues(0).ValueToText(), ignored));
        }
        case F::kValidDate: {
            const Variant value = caller.ParamValues(0);
            // A date-time value is checked in the text the short date format gives it.
            const std::u16string text =
                value.Kind() == VarKind::Date ? DateToStr(value.ToDate()) : value.ValueToText();
            double ignored = 0;
            return Variant::FromBoolean(TryStrToDate(text, ignored));
        }
        case F::kCreateOleObject:
            // No automation class is registered under any ProgID on this system.
            Raise(sys_errors::kOleSysErrorClass, sys_errors::kInvalidClassStringMessage);
        case F::kVarArrayCreate:
            return CreateArray(caller.ParamValues(0), caller.ParamValues(1).ToInteger());
        case F::kVarType:
            return Variant::FromWord(caller.ParamValues(0).VarType());
        default:
            return Variant::Null();
    }
}

std::unique_ptr<TfsRTTIModule> MakeSysFunctions(TfsScript* script) {
    return std::make_unique<TfsSysFunctions>(script);
}

}  // namespace kolvane
