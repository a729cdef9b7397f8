// TfsSysFunctions: the built-in library's registrations, its table of functions and their
// handlers.
#include "library/sys_functions.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/utf16.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <vector>

#include "engine/automation_classes.h"
#include "engine/binding.h"
#include "engine/messages.h"
#include "engine/variant_operations.h"
#include "library/date_time_format.h"
#include "library/float_format.h"
#include "library/format_text.h"
#include "library/mask_text.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/icu_library.h"
#include "util/random.h"
#include "util/text_helpers.h"

namespace kolvane {

namespace {

// The Variant type codes scripts see as constants.
struct TypeCode {
    // The constant's name as scripts write it; the constructor of TfsSysFunctions registers it
    // with the type Integer.
    const char16_t* name;
    std::int32_t value;
};
// The codes 2 to 12 and 16 to 20 are also what VarArrayCreate accepts as element types, so a
// change here must agree with ArrayElementKindFromCode. The last entries are not kinds but bits
// and a mask: an array of Integer has the code 8192 + 3 = 8195, and 8195 masked with 4095 gives 3
// again.
constexpr TypeCode kTypeCodes[] = {
    {u"varEmpty", 0},     {u"varNull", 1},      {u"varSmallint", 2},    {u"varInteger", 3},
    {u"varSingle", 4},    {u"varDouble", 5},    {u"varCurrency", 6},    {u"varDate", 7},
    {u"varOleStr", 8},    {u"varDispatch", 9},  {u"varError", 10},      {u"varBoolean", 11},
    {u"varVariant", 12},  {u"varUnknown", 13},  {u"varShortInt", 16},   {u"varByte", 17},
    {u"varWord", 18},     {u"varLongWord", 19}, {u"varInt64", 20},      {u"varStrArg", 72},
    {u"varString", 256},  {u"varAny", 257},     {u"varTypeMask", 4095}, {u"varArray", 8192},
    {u"varByRef", 16384},
};

// --- Integers from text -----------------------------------------------------------------------

// Reads [value] as the platform's integer reader does: leading spaces, an optional sign, then
// decimal digits or hexadecimal digits after "$", "x" or "0x", and nothing after them. A
// decimal value must fit the signed range; a hexadecimal one may use every bit of the width
// (so "$FFFFFFFF" is -1 as a 32-bit value).
bool ReadInteger(std::u16string_view value, bool wide, std::int64_t& result) {
    std::size_t at = 0;
    while (at < value.size() && value[at] == u' ') ++at;
    // The sign stands before the prefix: "-$10" reads as -16, while "$-10" fails at the "-", which
    // is no hexadecimal digit.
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
    // Nothing is left to read: an empty text, blanks alone, a sign alone or a prefix without
    // digits ("$", "0x") is no number. Without this test they would all read as 0.
    if (at == value.size()) return false;
    // The largest magnitude accepted while digits are read. For decimal text it is 2^31 or 2^63,
    // the magnitude of the most negative value, which is one more than the largest positive one;
    // that one case is sorted out after the loop, when the sign counts.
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
        // Tests before multiplying, so that the unsigned arithmetic cannot wrap round. With the
        // 32-bit decimal limit 2147483648 and 214748364 read so far, the digit 8 passes, since
        // (2147483648 - 8) / 10 is 214748364; the digit 9 fails, since the quotient is then
        // 214748363.
        if (magnitude > (limit - digit) / base) return false;
        magnitude = magnitude * base + digit;
    }
    if (hex) {
        // Hexadecimal digits give the bit pattern of the width.
        std::int64_t bits = wide ? static_cast<std::int64_t>(magnitude)
                                 : static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
        // The negation is done unsigned because the most negative value has no positive
        // counterpart, and negating it as a signed number would be undefined.
        result = negative ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(bits)) : bits;
        // Brings a negated 32-bit value back into its width: "-$80000000" has the bits of
        // -2147483648, whose negation 2147483648 does not fit and becomes -2147483648 again.
        if (!wide) result = static_cast<std::int32_t>(result);
        return true;
    }
    // The magnitude 2147483648 is good only with a minus sign: "-2147483648" is read, "2147483648"
    // is refused.
    if (!negative && magnitude == limit) return false;  // one past the largest positive value
    result =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

// --- Text ---------------------------------------------------------------------------------

// [text] with each code point passed through [map].
template <typename Map>
std::u16string MapCodePoints(std::u16string_view text, Map map) {
    // Since [map] gives one code point for one, a letter never grows into several: a mapping such
    // as the German sharp s to "SS" cannot be expressed here. The source length is therefore a
    // good size to reserve.
    std::u16string result;
    result.reserve(text.size());
    const auto length = static_cast<std::int32_t>(text.size());
    // The loop has no step of its own because U16_NEXT moves [at] on, by one unit or by two for a
    // surrogate pair. An unpaired surrogate comes out as a code point of its own and goes through
    // [map] like the others.
    for (std::int32_t at = 0; at < length;) {
        UChar32 c;
        U16_NEXT(text.data(), at, length, c);
        const UChar32 mapped = map(c);
        // A mapped character outside the basic plane is written back as its two surrogates, so
        // pairs stay pairs.
        if (U_IS_BMP(mapped)) {
            result.push_back(static_cast<char16_t>(mapped));
        } else {
            result.push_back(static_cast<char16_t>(U16_LEAD(mapped)));
            result.push_back(static_cast<char16_t>(U16_TRAIL(mapped)));
        }
    }
    return result;
}

// The text in lower case, with its first character and every character after a space in
// upper case.
std::u16string NameCaseText(std::u16string_view text) {
    // Lowering the whole text first means that only the word starts need changing afterwards:
    // "ANNA-MARIA SMITH" becomes "anna-maria smith" and then "Anna-maria Smith". Only a space
    // starts a new word; a hyphen, an apostrophe or a tab does not.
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
        // Has to come before the collator is opened. The locale is read once, when the first
        // comparison creates the collator, so a later change of the default locale has no effect
        // on this function.
        if (std::strcmp(locale, "en_US_POSIX") == 0) locale = "";
        UErrorCode status = U_ZERO_ERROR;
        UCollator* opened = IcuI18n().ucol_open(locale, &status);
        // The null result is kept as well: a failed opening is not tried again, and every later
        // call takes the plain comparison below.
        if (U_FAILURE(status)) return static_cast<UCollator*>(nullptr);
        // Secondary strength leaves out the third level, where upper and lower case differ, but
        // keeps accents: "resume" equals "RESUME" and differs from the same word written with
        // accents.
        IcuI18n().ucol_setStrength(opened, UCOL_SECONDARY);
        return opened;
    }();
    // Without a collator both texts are put in upper case and compared by their UTF-16 units. Case
    // is still ignored, but the order is that of the codes, so accented letters sort after "Z".
    if (collator == nullptr) {
        const std::u16string a = UpperCaseText(left);
        const std::u16string b = UpperCaseText(right);
        return a < b ? -1 : (a == b ? 0 : 1);
    }
    const UCollationResult result =
        IcuI18n().ucol_strcoll(collator, left.data(), static_cast<std::int32_t>(left.size()),
                               right.data(), static_cast<std::int32_t>(right.size()));
    // The collation result is turned into -1, 0 or 1 explicitly, so that both ways of comparing
    // answer with the same three numbers.
    return result == UCOL_LESS ? -1 : (result == UCOL_EQUAL ? 0 : 1);
}

// Copy: the range clipped to the text; a start below 1 starts at the first character. A view
// into [text], so that the result is copied once, into its own value.
std::u16string_view CopyText(std::u16string_view text, std::int32_t from, std::int32_t count) {
    const auto length = static_cast<std::int64_t>(text.size());
    // The start is at most the length, which substr needs in order not to throw. A start past the
    // end gives an empty text: from 9 in "abcdef" start is 6 and nothing is left to take.
    std::int64_t start = from < 1 ? 0 : std::min<std::int64_t>(std::int64_t{from} - 1, length);
    // The count is clipped to what follows the start, and a negative one takes nothing. From 5
    // with a count of 10 in "abcdef" gives start 4 and min(10, 2) = 2 characters, "ef". A start
    // raised to the first character does not shorten the count: from 0 with 3 gives "abc".
    const std::int64_t taken = count < 0 ? 0 : std::min<std::int64_t>(count, length - start);
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(taken));
}

// Delete: removes [count] characters from position [from]; nothing when [from] lies outside
// the text or [count] is not positive.
std::u16string DeleteText(std::u16string text, std::int32_t from, std::int32_t count) {
    const auto length = static_cast<std::int64_t>(text.size());
    // Unlike CopyText, a start below 1 is not moved to the first character; the text comes back
    // unchanged. Past this test the start lies inside the text and at least one character goes.
    if (from < 1 || from > length || count <= 0) return text;
    const std::int64_t start = from - 1;
    // Clipped to the rest of the text: from 5 with a count of 10 in "abcdef" removes 2 characters
    // and leaves "abcd".
    const std::int64_t removed = std::min<std::int64_t>(count, length - start);
    text.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(removed));
    return text;
}

// Insert: [insertion] goes before position [pos] of [text], clipped to the text's ends.
std::u16string InsertText(std::u16string_view insertion, std::u16string text, std::int32_t pos) {
    const auto length = static_cast<std::int64_t>(text.size());
    // Computed in 64 bits because the smallest Integer less 1 would overflow. Position 2 in "abc"
    // gives the offset 1, so inserting "X" makes "aXbc"; position 0 puts it in front, and position
    // 99 is clamped to 3, the end.
    const std::int64_t at = std::clamp<std::int64_t>(std::int64_t{pos} - 1, 0, length);
    text.insert(static_cast<std::size_t>(at), insertion);
    return text;
}

// Pos: the 1-based position of the first [needle] in [text]; 0 when missing or empty.
std::int32_t PosText(std::u16string_view needle, std::u16string_view text) {
    // Also protects the subtraction below: with a needle longer than the text the unsigned
    // difference would wrap round and [last] would point far outside the text.
    if (needle.empty() || needle.size() > text.size()) return 0;
    const char16_t first = needle.front();
    // The bytes after the first character, which matchesAt compares on its own. For a needle of
    // one character this is 0 and memcmp reports equality without reading anything.
    const std::size_t restBytes = (needle.size() - 1) * sizeof(char16_t);
    const char16_t* const start = text.data();
    const char16_t* const last = start + (text.size() - needle.size());  // last start to try
    auto matchesAt = [&](const char16_t* at) {
        return *at == first && std::memcmp(at + 1, needle.data() + 1, restBytes) == 0;
    };
    const char16_t* at = start;
    // Fast path: four characters at a time in a 64-bit word, looked at one by one only when
    // one of them may be the first character (a 16-bit lane of word ^ pattern is zero; the
    // test may also flag a lane above a zero one, never miss one).
    constexpr std::uint64_t kLanesLow = 0x0001000100010001ull;
    constexpr std::uint64_t kLanesHigh = 0x8000800080008000ull;
    // The multiplication copies the first character into all four 16-bit lanes, without carries
    // between them: 0x0041 becomes 0x0041004100410041. After the exclusive or, a lane is zero
    // exactly where the text has that character.
    const std::uint64_t pattern = kLanesLow * first;
    // At least four starting places must be left, [at] to [at] + 3, all no later than [last]. This
    // keeps the eight bytes read below inside the text, and also the rest of a needle compared
    // from any of the four.
    for (; last - at >= 3; at += 4) {
        std::uint64_t word = 0;
        // Copied with memcpy because [at] need not lie on an 8-byte boundary and the text is not
        // an array of 64-bit integers.
        std::memcpy(&word, at, sizeof word);
        word ^= pattern;
        if (((word - kLanesLow) & ~word & kLanesHigh) == 0) continue;
        // The four places are tried in text order, so the first match wins whatever the byte order
        // of the machine, and a lane flagged without reason only costs a comparison. For "ab" in
        // "xxabxx" the first word is "xxab"; k = 2 matches and the answer is 2 + 1 = 3.
        for (int k = 0; k < 4; ++k) {
            if (matchesAt(at + k)) return static_cast<std::int32_t>(at + k - start + 1);
        }
    }
    // The up to three starting places the word loop left over, or all of them when there were
    // fewer than four. When the last group ended exactly at [last], [at] is already one past it
    // and the loop does not run.
    for (; at <= last; ++at) {
        if (matchesAt(at)) return static_cast<std::int32_t>(at - start + 1);
    }
    return 0;
}

// SetLength: text of any string kind is cut or lengthened (with spaces); any other value is
// taken as an array and redimensioned to [length] elements.
Variant ResizeValue(const Variant& value, std::int32_t length) {
    if (value.IsString()) {
        std::u16string text = value.ToText();
        // A negative length counts as 0; converted to an unsigned size as it stands, it would ask
        // for an enormous text. "abc" set to 5 becomes "abc" with two spaces, and set to 2 becomes
        // "ab".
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
    // Only a NaN the function itself produced raises: the square root of -1 does, while a NaN
    // passed in as the argument is handed on as the result.
    if (std::isnan(result) && !std::isnan(argument))
        Raise(sys_errors::kInvalidOpErrorClass, sys_errors::kInvalidOpMessage);
    // Infinity has two causes, told apart by the argument. The logarithm of 0 is minus infinity
    // with the argument 0, a division by zero; e to the power 1000 is too large for a double and
    // its argument is not 0, an overflow. An infinite argument may give an infinite result without
    // an error.
    if (std::isinf(result) && !std::isinf(argument)) {
        if (argument == 0) Raise(kZeroDivideErrorClass, sys_errors::kZeroDivideMessage);
        Raise(sys_errors::kOverflowErrorClass, sys_errors::kOverflowMessage);
    }
    return result;
}

// A float made a 32-bit Integer: it must fit, else the Variant overflow error.
Variant IntegerFromFloat(double value) {
    // The way through a Variant leaves rounding and the range check to its conversion to Integer,
    // so Round and Trunc fail alike on a value that does not fit. Trunc passes an already whole
    // number, which the rounding leaves as it is.
    return Variant::FromInteger(Variant::FromDouble(value).ToInteger());
}

// --- Formatting and dates ---------------------------------------------------------------

// A date part as a Word value (the parts are never negative and fit 16 bits).
Variant WordValue(int part) {
    // The cast keeps only the low 16 bits, so a caller must not pass a part outside 0 to 65535: -1
    // would become 65535.
    return Variant::FromWord(static_cast<std::uint16_t>(part));
}

// The longest short-string text of [text] in the ANSI code page: its characters converted to
// that code page (what it cannot represent becomes "?"), up to 255 bytes, cut between
// characters, and read back as text.
std::u16string ShortAnsiText(std::u16string_view text) {
    constexpr std::size_t kShortStringBytes = 255;
    const CodePage ansi = AnsiCodePage();
    // The whole text is encoded first, since a text that fits needs no more than this one
    // conversion.
    std::string bytes = EncodeText(text, ansi);
    // The bytes cannot simply be cut at 255, because in a multi-byte code page that may split a
    // character. With 200 characters of two bytes each, 127 of them make 254 bytes; the next would
    // make 256, so the text ends after 127.
    if (bytes.size() > kShortStringBytes) {
        // Too long: add character by character until the next one would not fit.
        bytes.clear();
        const auto length = static_cast<std::int32_t>(text.size());
        for (std::int32_t at = 0; at < length;) {
            const std::int32_t start = at;
            // Steps over a surrogate pair as a whole, so its halves are never encoded separately.
            U16_FWD_1(text.data(), at, length);
            const std::string encoded = EncodeText(
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)),
                ansi);
            if (bytes.size() + encoded.size() > kShortStringBytes) break;
            bytes += encoded;
        }
    }
    // Decoding the bytes again makes the losses of the code page part of the text, so the caller
    // sees the "?" and the shortened end, not the original characters.
    return DecodeBytes(bytes, ansi);
}

// One element of Format's array as the argument kind its Variant kind stands for.
FormatArg FormatArgFromElement(const Variant& element) {
    // The kind of the element alone decides how it is passed; nothing is converted to suit the
    // placeholder in the format text, which this function does not see. A LongWord of 4294967295
    // therefore arrives as the Integer -1, while the same number held as an Int64 keeps its value.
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
        // Currency and Date values go in as floating-point numbers too, so a date reaches Format
        // as its day number and not as date text.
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
        // Only this string kind goes through the ANSI code page and is limited to 255 bytes; a
        // UnicodeString, handled above, is passed whole.
        case VarKind::String:
            return FormatArg::FromNarrow(ShortAnsiText(element.ToText()));
        default:
            // Empty, Null, Error, Dispatch values and nested arrays.
            return FormatArg::FromInteger(0);
    }
}

// Format's Args: the elements of the array's first dimension, in order.
std::vector<FormatArg> FormatArgsFromArray(const Variant& array) {
    // Dimensions are counted from 1, and the array may start at any index, so the elements are
    // read from its own low bound and not from 0. An array running from 1 to 3 gives three
    // arguments.
    const std::int32_t low = array.ArrayLowBound(1);
    const std::int32_t high = array.ArrayHighBound(1);
    std::vector<FormatArg> args;
    // Widened to 64 bits before subtracting, as bounds far apart would overflow an Integer. An
    // empty array, whose high bound is one below the low one, reserves 0 places and skips the
    // loop.
    args.reserve(static_cast<std::size_t>(std::int64_t{high} - low + 1));
    for (std::int32_t i = low; i <= high; ++i)
        args.push_back(FormatArgFromElement(array.ArrayGet(i)));
    return args;
}

// --- Others -------------------------------------------------------------------------------

// ShowMessage: the first hook along the caller's Parent chain shows the box; without one the
// text goes to standard error as a line.
void ShowMessageText(TfsMethodHelper& caller, const std::u16string& text) {
    // The search starts at the calling script itself, so a hook set there hides those of its
    // parents, and the text is shown once only.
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
    // The codes let through are listed one by one, so the codes for Empty (0), Null (1) and
    // Unknown (13), the string code 256 and any code with the array or reference bit added all
    // raise. 8195, an array of Integer, is refused as an element type; 3 is the code to pass.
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
            // Relies on these members of VarKind having the platform's type codes as their numeric
            // values.
            return static_cast<VarKind>(code);
        case 8:  // OLE strings are held as UTF-16 text
            return VarKind::UnicodeString;
        default:
            Raise(sys_errors::kBadVarTypeErrorClass, sys_errors::kBadVarTypeMessage);
    }
}

// VarArrayCreate: bounds taken in (low, high) pairs, one pair per dimension.
Variant CreateArray(const Variant& bounds, std::int32_t typeCode) {
    // The bounds themselves must come as an array of one dimension; anything else raises before an
    // element is read.
    if (!bounds.IsArray() || bounds.ArrayDimCount() != 1) {
        Raise(sys_errors::kArrayCreateErrorClass, sys_errors::kArrayCreateMessage);
    }
    const std::int64_t count = bounds.ArrayElementCount();
    // Two elements make one dimension, so an empty list, an odd count or more pairs than the
    // engine's limit raises. The bounds (0, 9, 1, 3) count 4 and describe two dimensions, 0 to 9
    // and 1 to 3.
    if (count == 0 || count % 2 != 0 || count / 2 > kMaxArrayDimensions) {
        Raise(sys_errors::kArrayCreateErrorClass, sys_errors::kArrayCreateMessage);
    }
    const VarKind elementKind = ArrayElementKindFromCode(typeCode);
    const std::int32_t low = bounds.ArrayLowBound(1);
    std::vector<ArrayBound> dimensions;
    for (std::int64_t i = 0; i < count; i += 2) {
        ArrayBound bound;
        // Indexed from the low bound of the bounds array, which need not be 0.
        bound.low = bounds.ArrayGet(static_cast<std::int32_t>(low + i)).ToInteger();
        bound.high = bounds.ArrayGet(static_cast<std::int32_t>(low + i + 1)).ToInteger();
        // A high bound one below the low one is accepted and makes an empty dimension: 0 to -1
        // passes, 0 to -2 raises. The comparison is made in 64 bits because the smallest Integer
        // less 1 would overflow.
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
    // Shares its reader with ValidInt, so what counts as an integer is settled in one place. With
    // [wide] false the result is within the signed 32-bit range, and a caller may narrow it
    // without loss.
    if (!ReadInteger(value, wide, result)) {
        Raise(kConvertErrorClass, FormatMessage1(sys_errors::kInvalidIntegerMessage, value));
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
    // The clock is read once, and both the seconds and the milliseconds come from that reading;
    // two readings could fall on either side of a full second and be almost a second out.
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    // Needed for tm_gmtoff, the local offset from UTC in seconds at this very moment, with
    // daylight saving time included. The other fields are not used.
    localtime_r(&seconds, &local);
    const std::int64_t milliseconds =
        duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // Local seconds since 1970-01-01, then days since 1899-12-30 (25569 days earlier).
    const std::int64_t localSeconds = static_cast<std::int64_t>(seconds) + local.tm_gmtoff;
    // Division rounds towards zero, which for times before 1970 would give the day after the right
    // one, so that case is rounded down by hand: -1 second gives -((1 + 86399) / 86400) = -1, and
    // the second of the day becomes -1 + 86400 = 86399.
    const std::int64_t days =
        localSeconds >= 0 ? localSeconds / 86400 : -((-localSeconds + 86399) / 86400);
    const std::int64_t secondOfDay = localSeconds - days * 86400;
    // The whole part counts days and the fraction is the share of the day gone by. For 06:00 on
    // 1970-01-02, 108000 local seconds give day 1 and second 21600, so the result is 25570 +
    // 21600000 / 86400000 = 25570.25.
    return static_cast<double>(days + 25569) +
           (static_cast<double>(secondOfDay) * 1000 + static_cast<double>(milliseconds)) /
               86400000.0;
}

namespace {

// --- The handlers, one per function (or per pair of functions that do the same) ------------
// Every function answers through its own handler; the table below pairs each with its
// declaration. None of them uses the context or the instance (these are global functions).

// Conversions.

Variant CallIntToStr(void*, std::int32_t, TfsMethodHelper& call) {
    // Fast path: the digits are written straight into the text, without a narrow string first.
    char digits[24];
    // The result's error code need not be looked at: the longest 64-bit integer,
    // -9223372036854775808, takes 20 characters and the buffer holds 24.
    const auto written =
        std::to_chars(digits, digits + sizeof digits, call.ParamValues(0).ToInt64());
    // The narrow characters are widened one by one, which is correct because digits and the minus
    // sign have the same codes in UTF-16. to_chars writes no closing zero, so the end comes from
    // [written].
    return Variant::FromText(std::u16string(digits, written.ptr));
}

Variant CallFloatToStr(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromText(FloatToStr(call.ParamValues(0).ToDouble()));
}

Variant CallDateToStr(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromText(DateToStr(call.ParamValues(0).ToDouble()));
}

Variant CallTimeToStr(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromText(TimeToStr(call.ParamValues(0).ToDouble()));
}

Variant CallDateTimeToStr(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromText(DateTimeToStr(call.ParamValues(0).ToDouble()));
}

Variant CallVarToStr(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromText(call.ParamValues(0).ValueToText());
}

Variant CallStrToInt(void*, std::int32_t, TfsMethodHelper& call) {
    // The cast loses nothing, since TextToInteger has already refused whatever does not fit 32
    // bits.
    return Variant::FromInteger(
        static_cast<std::int32_t>(TextToInteger(call.ParamValues(0).ToText(), false)));
}

Variant CallStrToInt64(void*, std::int32_t, TfsMethodHelper& call) {
    // The value returned is an Int64 although the declaration in the table says Integer.
    return Variant::FromInt64(TextToInteger(call.ParamValues(0).ToText(), true));
}

Variant CallStrToFloat(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromDouble(StrToFloat(call.ParamValues(0).ToText()));
}

Variant CallStrToDate(void*, std::int32_t, TfsMethodHelper& call) {
    // The date readers return a value of the kind Date, although the table declares their results
    // as Extended.
    return Variant::FromDate(StrToDate(call.ParamValues(0).ToText()));
}

Variant CallStrToTime(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromDate(StrToTime(call.ParamValues(0).ToText()));
}

Variant CallStrToDateTime(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromDate(StrToDateTime(call.ParamValues(0).ToText()));
}

// Formatting.

Variant CallFormat(void*, std::int32_t, TfsMethodHelper& call) {
    // Kept in a variable of its own because the span passed to Format only points into it.
    const std::vector<FormatArg> args = FormatArgsFromArray(call.ParamValues(1));
    return Variant::FromText(
        Format(call.ParamValues(0).ToText(), std::span<const FormatArg>(args)));
}

Variant CallFormatFloat(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromText(
        FormatFloat(call.ParamValues(0).ToText(), call.ParamValues(1).ToDouble()));
}

Variant CallFormatDateTime(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromText(
        FormatDateTimeText(call.ParamValues(0).ToText(), call.ParamValues(1).ToDate()));
}

Variant CallFormatMaskText(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromText(
        FormatMaskText(call.ParamValues(0).ToText(), call.ParamValues(1).ToText()));
}

// Dates and times.

Variant CallEncodeDate(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromDate(EncodeDate(call.ParamValues(0).ToInteger(),
                                        call.ParamValues(1).ToInteger(),
                                        call.ParamValues(2).ToInteger()));
}

Variant CallDecodeDate(void*, std::int32_t, TfsMethodHelper& call) {
    // Parameter 0 is read in full before the results are written to parameters 1 to 3, the "var"
    // parameters of the declaration. The same pattern serves DecodeTime below; being procedures,
    // both answer Null.
    int year = 0, month = 0, day = 0;
    DecodeDate(call.ParamValues(0).ToDate(), year, month, day);
    call.SetParamValues(1, WordValue(year));
    call.SetParamValues(2, WordValue(month));
    call.SetParamValues(3, WordValue(day));
    return Variant::Null();
}

Variant CallEncodeTime(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromDate(
        EncodeTime(call.ParamValues(0).ToInteger(), call.ParamValues(1).ToInteger(),
                   call.ParamValues(2).ToInteger(), call.ParamValues(3).ToInteger()));
}

Variant CallDecodeTime(void*, std::int32_t, TfsMethodHelper& call) {
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    DecodeTime(call.ParamValues(0).ToDate(), hour, minute, second, millisecond);
    call.SetParamValues(1, WordValue(hour));
    call.SetParamValues(2, WordValue(minute));
    call.SetParamValues(3, WordValue(second));
    call.SetParamValues(4, WordValue(millisecond));
    return Variant::Null();
}

Variant CallDate(void*, std::int32_t, TfsMethodHelper&) {
    // Dropping the fraction leaves midnight of the current local day: 25570.25 becomes 25570.
    return Variant::FromDate(std::floor(NowDateTime()));
}

Variant CallTime(void*, std::int32_t, TfsMethodHelper&) {
    // One reading serves both terms. With a second call for the whole part, midnight passing in
    // between would give a negative time of day.
    const double now = NowDateTime();
    return Variant::FromDate(now - std::floor(now));
}

Variant CallNow(void*, std::int32_t, TfsMethodHelper&) {
    return Variant::FromDate(NowDateTime());
}

Variant CallDayOfWeek(void*, std::int32_t, TfsMethodHelper& call) {
    return WordValue(DayOfWeek(call.ParamValues(0).ToDate()));
}

Variant CallIsLeapYear(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromBoolean(IsLeapYear(call.ParamValues(0).ToInteger()));
}

Variant CallDaysInMonth(void*, std::int32_t, TfsMethodHelper& call) {
    static constexpr int kDaysOfMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const std::int32_t year = call.ParamValues(0).ToInteger();
    const std::int32_t month = call.ParamValues(1).ToInteger();
    // A month outside 1 to 12 has no days.
    if (month < 1 || month > 12) return Variant::FromInteger(0);
    // The table has February with 28 days, and a leap year adds one: 2024 and 2 give 28 + 1 = 29.
    // The year matters for no other month. The test above keeps the index month - 1 within the
    // twelve entries.
    const int leapDay = month == 2 && IsLeapYear(year) ? 1 : 0;
    return Variant::FromInteger(kDaysOfMonth[month - 1] + leapDay);
}

// Strings.

Variant CallLength(void*, std::int32_t, TfsMethodHelper& call) {
    const Variant& value = call.ArgumentValue(0);
    // Asked first, so that an array is measured and not turned into text. Only its first dimension
    // counts: bounds 1 to 3 give 3 - 1 + 1 = 3, whatever other dimensions there are.
    if (value.IsArray()) {
        return Variant::FromInteger(value.ArrayHighBound(1) - value.ArrayLowBound(1) + 1);
    }
    // Storage for TextView when the value is not already UTF-16 text; it must live as long as the
    // view is used. The length counts UTF-16 units, so a character outside the basic plane counts
    // as 2.
    std::u16string converted;
    return Variant::FromInteger(static_cast<std::int32_t>(value.TextView(converted).size()));
}

// Copy and Pos read text arguments in place (a view of a UnicodeString; other kinds are
// converted into the storage).
Variant CallCopy(void*, std::int32_t, TfsMethodHelper& call) {
    std::u16string converted;
    return Variant::FromText(CopyText(call.ArgumentValue(0).TextView(converted),
                                      call.ArgumentValue(1).ToInteger(),
                                      call.ArgumentValue(2).ToInteger()));
}

Variant CallPos(void*, std::int32_t, TfsMethodHelper& call) {
    // Each argument has storage of its own because both views are in use at once; with one shared
    // string the second conversion could overwrite the text the first view points to.
    std::u16string convertedNeedle;
    std::u16string convertedText;
    return Variant::FromInteger(PosText(call.ArgumentValue(0).TextView(convertedNeedle),
                                        call.ArgumentValue(1).TextView(convertedText)));
}

// Delete and DeleteStr.
Variant CallDelete(void*, std::int32_t, TfsMethodHelper& call) {
    // The parameters are values, so the shortened text has to be stored back into parameter 0, the
    // "var s" of both declarations, for the script's variable to change.
    call.SetParamValues(0, Variant::FromText(DeleteText(call.ParamValues(0).ToText(),
                                                        call.ParamValues(1).ToInteger(),
                                                        call.ParamValues(2).ToInteger())));
    return Variant::Null();
}

Variant CallInsert(void*, std::int32_t, TfsMethodHelper& call) {
    // The target here is parameter 1, not 0: the declaration puts the text to insert first and the
    // variable that receives it second.
    call.SetParamValues(
        1, Variant::FromText(InsertText(call.ParamValues(0).ToText(), call.ParamValues(1).ToText(),
                                        call.ParamValues(2).ToInteger())));
    return Variant::Null();
}

Variant CallUppercase(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromText(UpperCaseText(call.ParamValues(0).ToText()));
}

Variant CallLowercase(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromText(LowerCaseText(call.ParamValues(0).ToText()));
}

Variant CallTrim(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromText(TrimText(call.ParamValues(0).ToText()));
}

Variant CallNameCase(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromText(NameCaseText(call.ParamValues(0).ToText()));
}

Variant CallCompareText(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromInteger(
        CompareTextCollated(call.ParamValues(0).ToText(), call.ParamValues(1).ToText()));
}

Variant CallChr(void*, std::int32_t, TfsMethodHelper& call) {
    // Makes one UTF-16 unit from the low 16 bits of the code: 65 gives "A". A code above 65535
    // does not become a surrogate pair.
    return Variant::FromText(
        std::u16string(1, static_cast<char16_t>(call.ParamValues(0).ToInteger())));
}

Variant CallOrd(void*, std::int32_t, TfsMethodHelper& call) {
    // The empty text has no first character; its code is taken as 0.
    const std::u16string text = call.ParamValues(0).ToText();
    // Gives the first UTF-16 unit, which for a character outside the basic plane is the leading
    // half of its pair.
    return Variant::FromWord(text.empty() ? 0 : text[0]);
}

Variant CallSetLength(void*, std::int32_t, TfsMethodHelper& call) {
    // As with Delete, the new value is written back to the variable. An array takes the same way,
    // since the parameter is declared as a Variant.
    call.SetParamValues(0, ResizeValue(call.ParamValues(0), call.ParamValues(1).ToInteger()));
    return Variant::Null();
}

// Arithmetic.

Variant CallRound(void*, std::int32_t, TfsMethodHelper& call) {
    // Fast path: the conversion to Integer rounds half to even and checks the range.
    return IntegerFromFloat(call.ParamValues(0).ToDouble());
}

Variant CallTrunc(void*, std::int32_t, TfsMethodHelper& call) {
    // Cut before the conversion, which would otherwise round: 2.9 becomes 2 and not 3, and -2.9
    // becomes -2.
    return IntegerFromFloat(std::trunc(call.ParamValues(0).ToDouble()));
}

Variant CallInt(void*, std::int32_t, TfsMethodHelper& call) {
    // Stays a floating-point number in spite of the declared Integer, so values beyond 32 bits do
    // not raise here as they do in Trunc.
    return Variant::FromDouble(std::trunc(call.ParamValues(0).ToDouble()));
}

Variant CallFrac(void*, std::int32_t, TfsMethodHelper& call) {
    const double x = call.ParamValues(0).ToDouble();
    // The fraction keeps the sign of the argument, because the whole part is cut towards zero:
    // -2.75 gives -2.75 - (-2) = -0.75.
    return Variant::FromDouble(x - std::trunc(x));
}

Variant CallSqrt(void*, std::int32_t, TfsMethodHelper& call) {
    const double x = call.ParamValues(0).ToDouble();
    return Variant::FromDouble(CheckedFloat(std::sqrt(x), x));
}

Variant CallAbs(void*, std::int32_t, TfsMethodHelper& call) {
    // The answer is a floating-point number for an integer argument as well.
    return Variant::FromDouble(std::fabs(call.ParamValues(0).ToDouble()));
}

Variant CallSin(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromDouble(std::sin(call.ParamValues(0).ToDouble()));
}

Variant CallCos(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromDouble(std::cos(call.ParamValues(0).ToDouble()));
}

Variant CallArcTan(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromDouble(std::atan(call.ParamValues(0).ToDouble()));
}

Variant CallTan(void*, std::int32_t, TfsMethodHelper& call) {
    const double x = call.ParamValues(0).ToDouble();
    // No CheckedFloat here: no finite double is exactly an odd multiple of half pi, so the cosine
    // does not come out as 0 and the quotient near such a point is very large but finite.
    return Variant::FromDouble(std::sin(x) / std::cos(x));
}

Variant CallExp(void*, std::int32_t, TfsMethodHelper& call) {
    const double x = call.ParamValues(0).ToDouble();
    // Only a result that is too large raises; for a strongly negative argument such as -1000 the
    // result sinks to 0 and is returned.
    return Variant::FromDouble(CheckedFloat(std::exp(x), x));
}

Variant CallLn(void*, std::int32_t, TfsMethodHelper& call) {
    const double x = call.ParamValues(0).ToDouble();
    return Variant::FromDouble(CheckedFloat(std::log(x), x));
}

Variant CallPi(void*, std::int32_t, TfsMethodHelper&) {
    return Variant::FromDouble(3.1415926535897932385);
}

// Others.

Variant CallInc(void*, std::int32_t, TfsMethodHelper& call) {
    // The step comes from parameter 1, for which the declaration gives the default 1. The sum is
    // formed by Variant arithmetic and stored back in the variable.
    call.SetParamValues(0, VarAdd(call.ParamValues(0), call.ParamValues(1)));
    return Variant::Null();
}

Variant CallDec(void*, std::int32_t, TfsMethodHelper& call) {
    call.SetParamValues(0, VarSubtract(call.ParamValues(0), call.ParamValues(1)));
    return Variant::Null();
}

Variant CallRaiseException(void*, std::int32_t, TfsMethodHelper& call) {
    // Raise does not return, which is why no value follows.
    Raise(sys_errors::kPlainExceptionClass, TextToUtf8(call.ParamValues(0).ValueToText()));
}

Variant CallShowMessage(void*, std::int32_t, TfsMethodHelper& call) {
    ShowMessageText(call, call.ParamValues(0).ValueToText());
    return Variant::Null();
}

Variant CallRandomize(void*, std::int32_t, TfsMethodHelper&) {
    RandomizeFromClock();
    return Variant::Null();
}

Variant CallRandom(void*, std::int32_t, TfsMethodHelper&) {
    return Variant::FromDouble(RandomDouble());
}

Variant CallValidInt(void*, std::int32_t, TfsMethodHelper& call) {
    std::int64_t ignored = 0;
    // Uses the 32-bit range, as StrToInt does, so "3000000000" is no valid integer here although
    // StrToInt64 reads it. The number itself is thrown away.
    return Variant::FromBoolean(ReadInteger(call.ParamValues(0).ValueToText(), false, ignored));
}

Variant CallValidFloat(void*, std::int32_t, TfsMethodHelper& call) {
    double ignored = 0;
    return Variant::FromBoolean(TryStrToFloat(call.ParamValues(0).ValueToText(), ignored));
}

Variant CallValidDate(void*, std::int32_t, TfsMethodHelper& call) {
    const Variant value = call.ParamValues(0);
    // A date-time value is checked in the text the short date format gives it.
    const std::u16string text =
        value.Kind() == VarKind::Date ? DateToStr(value.ToDate()) : value.ValueToText();
    // Receives the date that was read, which is not needed; only the success of the reading is the
    // answer.
    double ignored = 0;
    return Variant::FromBoolean(TryStrToDate(text, ignored));
}

// The automation classes the host libraries registered; an unknown ProgID raises
// "Invalid class string".
Variant CallCreateOleObject(void*, std::int32_t, TfsMethodHelper& call) {
    return CreateAutomationObject(call.ParamValues(0).ToText());
}

Variant CallVarArrayCreate(void*, std::int32_t, TfsMethodHelper& call) {
    return CreateArray(call.ParamValues(0), call.ParamValues(1).ToInteger());
}

Variant CallVarType(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromWord(call.ParamValues(0).VarType());
}

// The functions of the library in registration order, each with its handler and category.
constexpr const char16_t* kConv = TfsSysFunctions::FCatConv;
constexpr const char16_t* kDate = TfsSysFunctions::FCatDate;
constexpr const char16_t* kFormat = TfsSysFunctions::FCatFormat;
constexpr const char16_t* kMath = TfsSysFunctions::FCatMath;
constexpr const char16_t* kOther = TfsSysFunctions::FCatOther;
constexpr const char16_t* kStr = TfsSysFunctions::FCatStr;

// Each row ties a declaration to its handler, and the position of a parameter in the declaration
// is the index the handler uses, so the two must be changed together. A parameter marked "var" is
// one the handler writes back with SetParamValues. Two names may share a handler, as Delete and
// DeleteStr do.
constexpr TfsFunctionRow kSysFunctions[] = {
    {u"function IntToStr(i: Integer): String", CallIntToStr, kConv,
     u"The decimal text of an integer."},
    {u"function FloatToStr(e: Extended): String", CallFloatToStr, kConv,
     u"The text of a floating-point number."},
    {u"function DateToStr(e: Extended): String", CallDateToStr, kConv,
     u"The date part of a date-time as text (yyyy-mm-dd)."},
    {u"function TimeToStr(e: Extended): String", CallTimeToStr, kConv,
     u"The time part of a date-time as text (hh:nn:ss)."},
    {u"function DateTimeToStr(e: Extended): String", CallDateTimeToStr, kConv,
     u"A date-time as text."},
    {u"function VarToStr(v: Variant): String", CallVarToStr, kConv,
     u"Any value as text; Null gives the empty text."},
    {u"function StrToInt(s: String): Integer", CallStrToInt, kConv,
     u"Reads a decimal or hexadecimal integer from text."},
    {u"function StrToInt64(s: String): Integer", CallStrToInt64, kConv,
     u"Reads a 64-bit integer from text."},
    {u"function StrToFloat(s: String): Extended", CallStrToFloat, kConv,
     u"Reads a floating-point number from text."},
    {u"function StrToDate(s: String): Extended", CallStrToDate, kConv, u"Reads a date from text."},
    {u"function StrToTime(s: String): Extended", CallStrToTime, kConv, u"Reads a time from text."},
    {u"function StrToDateTime(s: String): Extended", CallStrToDateTime, kConv,
     u"Reads a date and time from text."},
    {u"function Format(Fmt: String; Args: array): String", CallFormat, kFormat,
     u"Fills the placeholders of Fmt (%d, %s, %f ...) with Args."},
    {u"function FormatFloat(Fmt: String; Value: Extended): String", CallFormatFloat, kFormat,
     u"A number as text laid out by the pattern Fmt (\"0.00\", \"#,##0\" ...)."},
    {u"function FormatDateTime(Fmt: String; DateTime: TDateTime): String", CallFormatDateTime,
     kFormat, u"A date-time as text laid out by the pattern Fmt (\"yyyy-mm-dd hh:nn\" ...)."},
    {u"function FormatMaskText(EditMask: string; Value: string): string", CallFormatMaskText,
     kFormat, u"Value laid out by an edit mask."},
    {u"function EncodeDate(Year, Month, Day: Word): TDateTime", CallEncodeDate, kDate,
     u"The date-time of a year, month and day."},
    {u"procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word)", CallDecodeDate, kDate,
     u"Splits a date-time into year, month and day."},
    {u"function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime", CallEncodeTime, kDate,
     u"The time of day of hours, minutes, seconds and milliseconds."},
    {u"procedure DecodeTime(Time: TDateTime; var Hour, Min, Sec, MSec: Word)", CallDecodeTime,
     kDate, u"Splits a date-time into hours, minutes, seconds and milliseconds."},
    {u"function Date: TDateTime", CallDate, kDate, u"Today's date."},
    {u"function Time: TDateTime", CallTime, kDate, u"The time of day now."},
    {u"function Now: TDateTime", CallNow, kDate, u"The date and time now."},
    {u"function DayOfWeek(aDate: TDateTime): Integer", CallDayOfWeek, kDate,
     u"The day of the week, 1 for Sunday to 7 for Saturday."},
    {u"function IsLeapYear(Year: Word): Boolean", CallIsLeapYear, kDate,
     u"Whether Year is a leap year."},
    {u"function DaysInMonth(nYear, nMonth: Integer): Integer", CallDaysInMonth, kDate,
     u"The number of days in a month of a year."},
    {u"function Length(s: Variant): Integer", CallLength, kStr,
     u"The length of a text or the element count of an array."},
    {u"function Copy(s: String; from, count: Integer): String", CallCopy, kStr,
     u"count characters of s from position from (counted from 1)."},
    {u"function Pos(substr, s: String): Integer", CallPos, kStr,
     u"The position of substr in s (from 1); 0 when it is missing."},
    {u"procedure Delete(var s: String; from, count: Integer)", CallDelete, kStr,
     u"Removes count characters of s from position from."},
    {u"procedure DeleteStr(var s: String; from, count: Integer)", CallDelete, kStr,
     u"Removes count characters of s from position from (the same as Delete)."},
    {u"procedure Insert(s: String; var s2: String; pos: Integer)", CallInsert, kStr,
     u"Inserts s into s2 at position pos."},
    {u"function Uppercase(s: String): String", CallUppercase, kStr, u"The text in upper case."},
    {u"function Lowercase(s: String): String", CallLowercase, kStr, u"The text in lower case."},
    {u"function Trim(s: String): String", CallTrim, kStr,
     u"The text without leading and trailing blanks and control characters."},
    {u"function NameCase(s: String): String", CallNameCase, kStr,
     u"The text in lower case with the first letter of every word in upper case."},
    {u"function CompareText(s, s1: String): Integer", CallCompareText, kStr,
     u"Compares two texts ignoring case: below, at or above 0."},
    {u"function Chr(i: Integer): Char", CallChr, kStr, u"The character of a code."},
    {u"function Ord(ch: Char): Integer", CallOrd, kStr, u"The code of a character."},
    {u"procedure SetLength(var S: Variant; L: Integer)", CallSetLength, kStr,
     u"Cuts or extends a text or an array to the length L."},
    {u"function Round(e: Extended): Integer", CallRound, kMath,
     u"The nearest integer (a half goes to the even one)."},
    {u"function Trunc(e: Extended): Integer", CallTrunc, kMath,
     u"The integer part, cut towards zero."},
    {u"function Int(e: Extended): Integer", CallInt, kMath,
     u"The integer part, cut towards zero (a floating-point number)."},
    {u"function Frac(X: Extended): Extended", CallFrac, kMath, u"The fractional part."},
    {u"function Sqrt(e: Extended): Extended", CallSqrt, kMath, u"The square root."},
    {u"function Abs(e: Extended): Extended", CallAbs, kMath, u"The absolute value."},
    {u"function Sin(e: Extended): Extended", CallSin, kMath, u"The sine of an angle in radians."},
    {u"function Cos(e: Extended): Extended", CallCos, kMath, u"The cosine of an angle in radians."},
    {u"function ArcTan(X: Extended): Extended", CallArcTan, kMath, u"The arc tangent, in radians."},
    {u"function Tan(X: Extended): Extended", CallTan, kMath,
     u"The tangent of an angle in radians."},
    {u"function Exp(X: Extended): Extended", CallExp, kMath, u"e raised to the power X."},
    {u"function Ln(X: Extended): Extended", CallLn, kMath, u"The natural logarithm."},
    {u"function Pi: Extended", CallPi, kMath, u"The number pi."},
    {u"procedure Inc(var i: Integer; incr: Integer = 1)", CallInc, kOther,
     u"Adds incr to the variable i."},
    {u"procedure Dec(var i: Integer; decr: Integer = 1)", CallDec, kOther,
     u"Subtracts decr from the variable i."},
    {u"procedure RaiseException(Param: String)", CallRaiseException, kOther,
     u"Raises an error with the message Param."},
    {u"procedure ShowMessage(Msg: Variant)", CallShowMessage, kOther,
     u"Shows Msg in a message box."},
    {u"procedure Randomize", CallRandomize, kOther, u"Seeds the random numbers from the clock."},
    {u"function Random: Extended", CallRandom, kOther,
     u"A random number from 0 up to (not including) 1."},
    {u"function ValidInt(cInt: String): Boolean", CallValidInt, kOther,
     u"Whether the text reads as an integer."},
    {u"function ValidFloat(cFlt: String): Boolean", CallValidFloat, kOther,
     u"Whether the text reads as a floating-point number."},
    {u"function ValidDate(cDate: String): Boolean", CallValidDate, kOther,
     u"Whether the text reads as a date."},
    {u"function CreateOleObject(ClassName: String): Variant", CallCreateOleObject, kOther,
     u"Creates the automation object registered under ClassName."},
    {u"function VarArrayCreate(Bounds: Array; Typ: Integer): Variant", CallVarArrayCreate, kOther,
     u"A new array of the element type Typ with the bounds given (low, high, ...)."},
    {u"function VarType(V: Variant): Integer", CallVarType, kOther,
     u"The type code of a value (varInteger, varString ...)."},
};

}  // namespace

TfsSysFunctions::TfsSysFunctions(TfsScript* script) : TfsRTTIModule(script) {
    using enum TfsVarType;
    struct TypeName {
        const char16_t* name;
        TfsVarType typ;
    };
    // Many names lead to few kinds: the integer types all become fvtInt whatever their width, and
    // dates, Currency and the real types all become fvtFloat, so the declarations in the table can
    // use the familiar names without conversions between them.
    static constexpr TypeName kTypes[] = {
        {u"Byte", fvtInt},        {u"Word", fvtInt},       {u"Integer", fvtInt},
        {u"Longint", fvtInt},     {u"Cardinal", fvtInt},   {u"TColor", fvtInt},
        {u"Boolean", fvtBool},    {u"Real", fvtFloat},     {u"Single", fvtFloat},
        {u"Double", fvtFloat},    {u"Extended", fvtFloat}, {u"Currency", fvtFloat},
        {u"TDate", fvtFloat},     {u"TTime", fvtFloat},    {u"TDateTime", fvtFloat},
        {u"Char", fvtChar},       {u"String", fvtString},  {u"Variant", fvtVariant},
        {u"Pointer", fvtVariant}, {u"Array", fvtArray},    {u"Constructor", fvtConstructor},
    };
    // Types go in first because the constants, variables and function declarations that follow
    // refer to them by name.
    for (const TypeName& type : kTypes) script->AddType(type.name, type.typ);

    script->AddConst(u"True", u"Boolean", Variant::FromBoolean(true));
    script->AddConst(u"False", u"Boolean", Variant::FromBoolean(false));
    // A number, the Byte 0, and so a different value from Null, which is registered next.
    script->AddConst(u"nil", u"Variant", Variant::FromByte(0));
    script->AddConst(u"Null", u"Variant", Variant::Null());

    script->AddVariable(u"ExceptionClassName", u"String", Variant::FromText(u""));
    script->AddVariable(u"ExceptionMessage", u"String", Variant::FromText(u""));

    // The helpers are registered under their own names, and this constructor keeps no pointer to
    // them after handing them to the script.
    auto* arrayHelper = new TfsArrayHelper(u"__ArrayHelper", 3, fvtVariant, u"Variant", 2);
    script->Add(arrayHelper->name_, arrayHelper);
    auto* stringHelper = new TfsStringHelper(u"__StringHelper");
    script->Add(stringHelper->name_, stringHelper);

    AddFunctions(*script, kSysFunctions);

    for (const TypeCode& code : kTypeCodes) {
        script->AddConst(code.name, u"Integer", Variant::FromInteger(code.value));
    }
}

// The span points into a constant table that lives as long as the program, so a caller may keep
// it. These are the same rows the constructor registers, which keeps a listing made from them in
// step with what scripts can call.
std::span<const TfsFunctionRow> SysFunctionRows() {
    return kSysFunctions;
}

std::unique_ptr<TfsRTTIModule> MakeSysFunctions(TfsScript* script) {
    // All registration happens in the constructor, so [script] already has the types, constants
    // and functions when this returns. The caller owns the module.
    return std::make_unique<TfsSysFunctions>(script);
}

}  // namespace kolvane
