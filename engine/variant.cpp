// Variant: shared blocks, copy on write, conversions between kinds and their error messages,
// and the fixed number and date formats of value-to-text conversion.
#include "engine/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/date_text.h"
#include "engine/messages.h"
#include "engine/variant_array.h"
#include "util/error.h"

namespace kolvane {

using variant_detail::ArrayBlock;
using variant_detail::NarrowBlock;
using variant_detail::TextBlock;

// ---------------------------------------------------------------------------------------------
// Kind names and errors
// ---------------------------------------------------------------------------------------------

std::string_view VarKindName(VarKind kind) {
    switch (kind) {
        case VarKind::Empty:
            return "Empty";
        case VarKind::Null:
            return "Null";
        case VarKind::SmallInt:
            return "Smallint";
        case VarKind::Integer:
            return "Integer";
        case VarKind::Single:
            return "Single";
        case VarKind::Double:
            return "Double";
        case VarKind::Currency:
            return "Currency";
        case VarKind::Date:
            return "Date";
        case VarKind::OleStr:
            return "OleStr";
        case VarKind::Dispatch:
            return "Dispatch";
        case VarKind::Error:
            return "Error";
        case VarKind::Boolean:
            return "Boolean";
        case VarKind::Variant:
            return "Variant";
        case VarKind::Unknown:
            return "Unknown";
        case VarKind::Decimal:
            return "Decimal";
        case VarKind::ShortInt:
            return "ShortInt";
        case VarKind::Byte:
            return "Byte";
        case VarKind::Word:
            return "Word";
        case VarKind::LongWord:
            return "LongWord";
        case VarKind::Int64:
            return "Int64";
        case VarKind::String:
            return "String";
        case VarKind::UnicodeString:
            return "UnicodeString";
        case VarKind::Array:
            return "Array";
    }
    // Reached for a code that matches no enumerator, which can happen because VarTypeName casts
    // raw type codes. The text is then the same as for VarKind::Unknown.
    return "Unknown";
}

// Names a raw type code. When the array bit is set, the low twelve bits are looked up as the
// element kind and the name gets the prefix "Array ", so an array of Integer gives "Array
// Integer".
std::string VarTypeName(std::uint16_t typeCode) {
    const auto arrayBit = static_cast<std::uint16_t>(VarKind::Array);
    if (typeCode & arrayBit) {
        return "Array " + std::string(VarKindName(static_cast<VarKind>(typeCode & 0x0FFF)));
    }
    return std::string(VarKindName(static_cast<VarKind>(typeCode)));
}

// ---------------------------------------------------------------------------------------------
// Blocks, sharing and copy on write
// ---------------------------------------------------------------------------------------------

Variant Variant::OfTextBlock(TextBlock* block) {
    // Takes over the reference the caller already has, so no count is raised here. A null block is
    // the form of the empty text: the kind is still UnicodeString, but the owns-block bit stays
    // clear, so code that counts references must check for a block first.
    Variant v;
    v.header_ = MakeHeader(VarKind::UnicodeString, 0, block != nullptr);
    v.payload_.text = block;
    return v;
}

Variant Variant::FromText(std::u16string text) {
    // Empty text never allocates. MutableText and AppendText create the block later, when there is
    // something to hold.
    if (text.empty()) return OfTextBlock(nullptr);
    auto* block = new TextBlock;
    block->text = std::move(text);
    return OfTextBlock(block);
}

Variant Variant::FromText(std::u16string_view text) {
    if (text.empty()) return OfTextBlock(nullptr);
    auto* block = new TextBlock;
    // The view does not own its characters, so they are copied into the block; the overload taking
    // a string moves its buffer instead.
    block->text.assign(text);
    return OfTextBlock(block);
}

// Builds a narrow string that remembers its code page in the header. The code page is kept for
// empty bytes too, so bytes added later by AppendNarrow are still read in the right encoding.
Variant Variant::FromNarrow(std::string bytes, CodePage codePage) {
    Variant v;
    v.header_ = MakeHeader(VarKind::String, codePage);
    if (!bytes.empty()) {
        auto* block = new NarrowBlock;
        block->bytes = std::move(bytes);
        v.payload_.narrow = block;
        v.header_ = MakeHeader(VarKind::String, codePage, true);
    } else {
        // The null must be stored explicitly, because MutableNarrowBytes and AppendNarrow test
        // this pointer to decide whether a block exists.
        v.payload_.pointer = nullptr;
    }
    return v;
}

Variant Variant::FromDispatch(DispatchObject* object) {
    assert(object != nullptr);
    // The assert stops debug builds; with NDEBUG it vanishes and this check raises the error
    // instead, before the pointer is used.
    if (object == nullptr) RaiseVariantInvalidOp();
    // The value takes a reference of its own, which ReleaseBlock gives back. The caller's
    // reference is not consumed.
    object->AddRef();
    Variant v;
    v.header_ = MakeHeader(VarKind::Dispatch, 0, true);
    v.payload_.dispatch = object;
    return v;
}

// Adds one reference for a further value that shares this block. The caller must know that a block
// is held: an empty text has the right kind but a null pointer, which would be dereferenced here.
// Relaxed order is enough, since the existing reference already keeps the block alive while the
// count goes up.
void Variant::AddRefBlock() const {
    switch (Kind()) {
        case VarKind::Dispatch:
            payload_.dispatch->AddRef();
            break;
        case VarKind::UnicodeString:
            payload_.text->refs.fetch_add(1, std::memory_order_relaxed);
            break;
        case VarKind::String:
            payload_.narrow->refs.fetch_add(1, std::memory_order_relaxed);
            break;
        case VarKind::Array:
            payload_.array->refs.fetch_add(1, std::memory_order_relaxed);
            break;
        default:
            break;
    }
}

// Drops this value's reference and frees the block if it was the last one. A block must be held.
// The kind and code page stay in the header, so after the call the value is an empty string of the
// same kind, and callers can install a new block by setting the pointer and the owns-block bit
// again.
void Variant::ReleaseBlock() noexcept {
    switch (Kind()) {
        case VarKind::Dispatch:
            // The object keeps its own count and decides itself what happens at zero, so nothing
            // is deleted here.
            payload_.dispatch->Release();
            break;
        case VarKind::UnicodeString:
            // Fast path: a count of 1 is this value's own reference, which nobody else can
            // copy any more, so the block goes without the locked decrement (a computed text
            // dropped after its one use).
            if (payload_.text->refs.load(std::memory_order_acquire) == 1 ||
                payload_.text->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                delete payload_.text;
            }
            break;
        case VarKind::String:
            // fetch_sub returns the count before the decrement, so 1 means this was the last
            // reference. The acquire-release order makes what other threads did with the block,
            // before they let go of it, visible before the delete.
            if (payload_.narrow->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                delete payload_.narrow;
            }
            break;
        case VarKind::Array:
            if (payload_.array->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                // Array blocks go through their own function instead of a plain delete.
                FreeArrayBlock(payload_.array);
            }
            break;
        default:
            break;
    }
    // The pointer and the bit are cleared together. Leaving either one set would make later code
    // use or release a block this value no longer counts in.
    payload_.pointer = nullptr;
    header_ &= ~kOwnsBlockBit;
}

bool Variant::IsUniqueBlock() const {
    // An empty string has no block, so the answer is false for it, although it shares nothing with
    // any other value.
    if (!HoldsBlock()) return false;
    switch (Kind()) {
        case VarKind::UnicodeString:
            return payload_.text->refs.load() == 1;
        case VarKind::String:
            return payload_.narrow->refs.load() == 1;
        case VarKind::Array:
            return payload_.array->refs.load() == 1;
        case VarKind::Dispatch:
            return payload_.dispatch->RefCount() == 1;
        default:
            return false;
    }
}

// The address identifies the shared storage: two values that share a block give the same one. For
// text, narrow strings and arrays it points at the contents, for a dispatch value at the object
// itself. It goes stale once the contents are reallocated or the block is released.
const void* Variant::DataAddress() const {
    if (!HoldsBlock()) return nullptr;
    switch (Kind()) {
        case VarKind::UnicodeString:
            return payload_.text->text.data();
        case VarKind::String:
            return payload_.narrow->bytes.data();
        case VarKind::Array:
            return payload_.array->elements.data();
        case VarKind::Dispatch:
            return payload_.dispatch;
        default:
            return nullptr;
    }
}

// Returns the text for writing, after making sure that no other value shares the block. A missing
// block is created, a shared one is copied, and one with a count of 1 is handed out as it is. The
// reference must not be kept across a copy of this value, because writing through it would then
// change both.
std::u16string& Variant::MutableText() {
    if (!IsUnicodeString()) RaiseVariantInvalidOp();
    if (payload_.text == nullptr) {
        payload_.text = new TextBlock;
        header_ |= kOwnsBlockBit;
    } else if (payload_.text->refs.load(std::memory_order_acquire) != 1) {
        auto* copy = new TextBlock;
        // The copy is made before the release. Other holders may let go at any moment, so this
        // value's reference can turn out to be the last one, and ReleaseBlock would then delete
        // the source text.
        copy->text = payload_.text->text;
        ReleaseBlock();
        payload_.text = copy;
        // ReleaseBlock has just cleared the bit, so it must be set again for the new block;
        // otherwise the block would not count as held.
        header_ |= kOwnsBlockBit;
    }
    return payload_.text->text;
}

// The same copy on write as MutableText, for narrow bytes. Only the pointer and the owns-block bit
// change, so the code page in the header survives.
std::string& Variant::MutableNarrowBytes() {
    if (!IsNarrow()) RaiseVariantInvalidOp();
    if (payload_.narrow == nullptr) {
        payload_.narrow = new NarrowBlock;
        header_ |= kOwnsBlockBit;
    } else if (payload_.narrow->refs.load(std::memory_order_acquire) != 1) {
        auto* copy = new NarrowBlock;
        copy->bytes = payload_.narrow->bytes;
        ReleaseBlock();
        payload_.narrow = copy;
        header_ |= kOwnsBlockBit;
    }
    return payload_.narrow->bytes;
}

void Variant::AppendText(std::u16string_view text) {
    if (!IsUnicodeString()) RaiseVariantInvalidOp();
    // Returning here keeps an empty value without a block and spares a shared one a needless copy.
    if (text.empty()) return;
    if (payload_.text != nullptr && payload_.text->refs.load(std::memory_order_acquire) == 1) {
        // Fast path: nothing else sees this block, so it grows in place. The view may point
        // into the block itself (s = s + s); std::u16string::append copes with that.
        payload_.text->text.append(text);
        return;
    }
    // Shared or empty: build a new block with room for the joined text.
    auto* block = new TextBlock;
    const std::u16string& old = Text();
    block->text.reserve(old.size() + text.size());
    block->text.append(old);
    block->text.append(text);
    // The old block may be released only now: both the old text and the appended view can point
    // into it, and this reference may be the last one keeping it alive.
    if (payload_.text != nullptr) ReleaseBlock();
    payload_.text = block;
    header_ |= kOwnsBlockBit;
}

// Joins raw bytes without converting them, so the caller must pass bytes in this value's own code
// page. Sharing and the order of steps follow AppendText.
void Variant::AppendNarrow(std::string_view bytes) {
    if (!IsNarrow()) RaiseVariantInvalidOp();
    if (bytes.empty()) return;
    if (payload_.narrow != nullptr && payload_.narrow->refs.load(std::memory_order_acquire) == 1) {
        payload_.narrow->bytes.append(bytes);  // Fast path, as in AppendText.
        return;
    }
    auto* block = new NarrowBlock;
    const std::string& old = NarrowBytes();
    block->bytes.reserve(old.size() + bytes.size());
    block->bytes.append(old);
    block->bytes.append(bytes);
    if (payload_.narrow != nullptr) ReleaseBlock();
    payload_.narrow = block;
    header_ |= kOwnsBlockBit;
}

// ---------------------------------------------------------------------------------------------
// Number parsing
// ---------------------------------------------------------------------------------------------

namespace {

// Takes a char32_t so that one function serves UTF-16 units and bytes. A negative char turns into
// a very large value when cast and matches none of the ranges. The result is -1 for anything that
// is not a hex digit.
int HexDigitValue(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

bool IsDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

// The one parser behind both ParseNumber overloads. It tries hexadecimal first, then checks the
// whole text against the decimal grammar, and only then converts. Each failure returns the
// untouched result, whose form tells the caller that there is no number. No error is raised here;
// StringNumber does that.
template <typename Char>
ParsedNumber ParseNumberIn(const Char* p, std::size_t n) {
    ParsedNumber result;
    // Blanks (every control character and the space) may surround the number.
    while (n > 0 && static_cast<char32_t>(p[0]) <= ' ') ++p, --n;
    while (n > 0 && static_cast<char32_t>(p[n - 1]) <= ' ') --n;
    // Text that is empty or only blanks is not a number and does not count as zero.
    if (n == 0) return result;

    std::size_t i = 0;
    bool negative = false;
    if (p[0] == '+' || p[0] == '-') {
        negative = p[0] == '-';
        i = 1;
    }
    // Hexadecimal integers: "$FF", "0xFF", with the sign before the prefix.
    std::size_t hexStart = 0;
    // A prefix moves hexStart to 1 or more, so 0 can stand for "no prefix" below.
    if (i < n && p[i] == '$') {
        hexStart = i + 1;
    } else if (i + 1 < n && p[i] == '0' && (p[i + 1] == 'x' || p[i + 1] == 'X')) {
        hexStart = i + 2;
    }
    if (hexStart != 0) {
        // A bare prefix such as "$" is no number, and neither are more than 16 hex digits. Sixteen
        // digits fill exactly 64 bits, so the loop below cannot overflow. Leading zeros count
        // toward the limit.
        if (hexStart >= n || n - hexStart > 16) return result;
        std::uint64_t value = 0;
        for (std::size_t k = hexStart; k < n; ++k) {
            int digit = HexDigitValue(static_cast<char32_t>(p[k]));
            if (digit < 0) return result;
            value = value * 16 + static_cast<std::uint64_t>(digit);
        }
        // The bits are taken as two's complement: "$FFFFFFFFFFFFFFFF" gives -1, not an error or a
        // float.
        auto signedValue = static_cast<std::int64_t>(value);
        result.form = ParsedNumber::Form::Integer;
        // The negation is done on the unsigned value, where wrapping is well defined: "-$FF" gives
        // -255.
        result.integer = negative ? static_cast<std::int64_t>(0 - value) : signedValue;
        return result;
    }

    // Decimal: digits [ "." digits ] [ ("e" | "E") [sign] digits ], at least one digit before
    // the exponent. Only ASCII can take part, so the digits are copied into a char buffer.
    std::size_t k = i;
    // Digits on both sides of the point are counted together, so ".5" and "5." both pass, while
    // "." alone fails the test below.
    std::size_t mantissaDigits = 0;
    bool isFloat = false;
    while (k < n && IsDigit(static_cast<char32_t>(p[k]))) ++k, ++mantissaDigits;
    if (k < n && p[k] == '.') {
        isFloat = true;
        ++k;
        while (k < n && IsDigit(static_cast<char32_t>(p[k]))) ++k, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return result;
    if (k < n && (p[k] == 'e' || p[k] == 'E')) {
        isFloat = true;
        ++k;
        if (k < n && (p[k] == '+' || p[k] == '-')) ++k;
        std::size_t exponentDigits = 0;
        while (k < n && IsDigit(static_cast<char32_t>(p[k]))) ++k, ++exponentDigits;
        // An "e" must be followed by digits: "1e" and "1e+" are no numbers, not 1.
        if (exponentDigits == 0) return result;
    }
    // Anything left over, such as the second point in "1.2.3" or a blank between digits, rejects
    // the whole text. Past this line every remaining character is known to be ASCII, which makes
    // the narrowing copy below lossless.
    if (k != n) return result;

    // Copy the unsigned part; short numbers use the stack buffer.
    const std::size_t length = n - i;
    // std::from_chars takes only char input, so UTF-16 text has to be narrowed first. The sign is
    // left out because from_chars does not accept a leading plus; it is applied after the
    // conversion.
    char stackBuffer[64];
    std::string heapBuffer;
    char* buffer = stackBuffer;
    if (length > sizeof(stackBuffer)) {
        heapBuffer.resize(length);
        buffer = heapBuffer.data();
    }
    for (std::size_t m = 0; m < length; ++m) buffer[m] = static_cast<char>(p[i + m]);

    if (!isFloat) {
        std::uint64_t value = 0;
        auto [end, error] = std::from_chars(buffer, buffer + length, value);
        // The negative side reaches one further: "-9223372036854775808" is still an integer, while
        // the same digits without the sign exceed the limit and go on as a float.
        const std::uint64_t limit =
            negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
        if (error == std::errc() && end == buffer + length && value <= limit) {
            result.form = ParsedNumber::Form::Integer;
            result.integer =
                negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
            return result;
        }
        // Too big for 64 bits: it is still a number, as a float.
    }
    double real = 0;
    auto [end, error] = std::from_chars(buffer, buffer + length, real);
    // A float outside the range of double, such as "1e999", is reported by from_chars as an error
    // and so counts as no number, not as infinity.
    if (error != std::errc() || end != buffer + length) return result;
    result.form = ParsedNumber::Form::Float;
    result.real = negative ? -real : real;
    return result;
}

// Whether [text] is [word] (ASCII letters, any case).
template <typename Char>
bool EqualsIgnoringCase(const Char* text, std::size_t n, std::string_view word) {
    if (n != word.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
        auto c = static_cast<char32_t>(text[i]);
        // Only the text is folded to lower case, so the word passed in must already be lower case.
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        if (c != static_cast<char32_t>(word[i])) return false;
    }
    return true;
}

}  // namespace

ParsedNumber ParseNumber(std::u16string_view text) {
    return ParseNumberIn(text.data(), text.size());
}

// The bytes are parsed without decoding their code page, because only ASCII characters can be part
// of a number. A byte of 0x80 or above makes the text no number.
ParsedNumber ParseNumber(std::string_view bytes) {
    return ParseNumberIn(bytes.data(), bytes.size());
}

// ---------------------------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------------------------

namespace {

// The number a string stands for, or the conversion error naming [target].
ParsedNumber StringNumber(const Variant& value, VarKind target) {
    // The value must be one of the two string kinds. Empty text parses as no number and therefore
    // raises the conversion error here.
    ParsedNumber number = value.IsNarrow() ? ParseNumber(std::string_view(value.NarrowBytes()))
                                           : ParseNumber(std::u16string_view(value.Text()));
    if (number.form == ParsedNumber::Form::None) RaiseVariantTypeCast(value.VarType(), target);
    return number;
}

// [value] rounded half to even and checked against [low, high].
std::int64_t RoundToRange(double value, std::int64_t low, std::int64_t high, std::uint16_t from,
                          VarKind target) {
    // Rounding comes before the range test, so for Byte 255.4 becomes 255 and passes, while 255.5
    // becomes 256 and overflows. With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    double rounded = std::nearbyint(value);
    // The range test is written so that NaN fails it.
    if (!(rounded >= static_cast<double>(low) && rounded <= static_cast<double>(high)) ||
        (high == std::numeric_limits<std::int64_t>::max() && rounded >= 9223372036854775808.0)) {
        RaiseVariantOverflow(from, target);
    }
    return static_cast<std::int64_t>(rounded);
}

// A Currency count divided by 10000, rounded half to even.
std::int64_t CurrencyToInteger(std::int64_t count) {
    std::int64_t quotient = count / kCurrencyScale;
    std::int64_t remainder = count % kCurrencyScale;
    std::int64_t magnitude = remainder < 0 ? -remainder : remainder;
    // An exact half moves only an odd quotient: a count of 25000 (2.5) stays 2, and 35000 (3.5)
    // becomes 4.
    if (magnitude > kCurrencyScale / 2 || (magnitude == kCurrencyScale / 2 && (quotient & 1))) {
        // The direction comes from the remainder, because the quotient has no sign when it is 0:
        // -7000 (-0.7) has quotient 0 and must become -1.
        quotient += remainder < 0 ? -1 : 1;
    }
    return quotient;
}

// The integer value of [value] for the integer kind [target] whose range is [low, high].
std::int64_t IntegerIn(const Variant& value, VarKind target, std::int64_t low, std::int64_t high) {
    std::int64_t result = 0;
    switch (value.Kind()) {
        case VarKind::Empty:
            return 0;
        case VarKind::Boolean:
            return value.BooleanValue() ? -1 : 0;
        case VarKind::ShortInt:
        case VarKind::Byte:
        case VarKind::SmallInt:
        case VarKind::Word:
        case VarKind::Integer:
        case VarKind::LongWord:
        case VarKind::Int64:
            result = value.IntegerValue();
            break;
        case VarKind::Single:
        case VarKind::Double:
        case VarKind::Date:
            return RoundToRange(value.FloatValue(), low, high, value.VarType(), target);
        case VarKind::Currency:
            result = CurrencyToInteger(value.CurrencyCount());
            break;
        case VarKind::String:
        case VarKind::UnicodeString: {
            ParsedNumber number = StringNumber(value, target);
            if (number.form == ParsedNumber::Form::Float) {
                return RoundToRange(number.real, low, high, value.VarType(), target);
            }
            result = number.integer;
            break;
        }
        default:
            RaiseVariantTypeCast(value.VarType(), target);
    }
    if (result < low || result > high) RaiseVariantOverflow(value.VarType(), target);
    return result;
}

// The range of each integer kind.
void IntegerRange(VarKind kind, std::int64_t& low, std::int64_t& high) {
    switch (kind) {
        case VarKind::ShortInt:
            low = -128, high = 127;
            break;
        case VarKind::Byte:
            low = 0, high = 255;
            break;
        case VarKind::SmallInt:
            low = -32768, high = 32767;
            break;
        case VarKind::Word:
            low = 0, high = 65535;
            break;
        case VarKind::Integer:
            low = INT32_MIN, high = INT32_MAX;
            break;
        case VarKind::LongWord:
            low = 0, high = UINT32_MAX;
            break;
        default:
            low = std::numeric_limits<std::int64_t>::min();
            high = std::numeric_limits<std::int64_t>::max();
            break;
    }
}

std::u16string AsciiToText(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace

bool Variant::ToBooleanSlow() const {
    switch (Kind()) {
        case VarKind::Empty:
            return false;
        case VarKind::Boolean:
            return BooleanValue();
        case VarKind::ShortInt:
        case VarKind::Byte:
        case VarKind::SmallInt:
        case VarKind::Word:
        case VarKind::Integer:
        case VarKind::LongWord:
        case VarKind::Int64:
        case VarKind::Currency:
            // These kinds keep their value in the same 64-bit field. For Currency that is the
            // scaled count, so even 0.0001, a count of 1, is true.
            return payload_.i64 != 0;
        case VarKind::Single:
        case VarKind::Double:
        case VarKind::Date:
            // NaN compares unequal to 0 and therefore counts as true.
            return payload_.f64 != 0;
        case VarKind::UnicodeString: {
            const std::u16string& text = Text();
            // The words are compared without trimming, but the number parser skips blanks: " 1 "
            // is true, while " true " raises the conversion error.
            if (EqualsIgnoringCase(text.data(), text.size(), "true")) return true;
            if (EqualsIgnoringCase(text.data(), text.size(), "false")) return false;
            ParsedNumber number = StringNumber(*this, VarKind::Boolean);
            return number.form == ParsedNumber::Form::Integer ? number.integer != 0
                                                              : number.real != 0;
        }
        case VarKind::String: {
            const std::string& bytes = NarrowBytes();
            if (EqualsIgnoringCase(bytes.data(), bytes.size(), "true")) return true;
            if (EqualsIgnoringCase(bytes.data(), bytes.size(), "false")) return false;
            ParsedNumber number = StringNumber(*this, VarKind::Boolean);
            return number.form == ParsedNumber::Form::Integer ? number.integer != 0
                                                              : number.real != 0;
        }
        default:
            RaiseVariantTypeCast(VarType(), VarKind::Boolean);
    }
}

std::int32_t Variant::ToIntegerSlow() const {
    // The cast loses nothing, because IntegerIn has already kept the result within 32 bits.
    return static_cast<std::int32_t>(IntegerIn(*this, VarKind::Integer, INT32_MIN, INT32_MAX));
}

std::int64_t Variant::ToInt64() const {
    if (IsInteger()) return payload_.i64;  // Fast path: every integer kind fits.
    return IntegerIn(*this, VarKind::Int64, std::numeric_limits<std::int64_t>::min(),
                     std::numeric_limits<std::int64_t>::max());
}

double Variant::ToDoubleSlow() const {
    switch (Kind()) {
        case VarKind::Empty:
            return 0;
        case VarKind::Boolean:
            return BooleanValue() ? -1 : 0;
        case VarKind::ShortInt:
        case VarKind::Byte:
        case VarKind::SmallInt:
        case VarKind::Word:
        case VarKind::Integer:
        case VarKind::LongWord:
        case VarKind::Int64:
            // Magnitudes above 2^53 may be rounded to the nearest double.
            return static_cast<double>(payload_.i64);
        case VarKind::Single:
        case VarKind::Double:
        case VarKind::Date:
            return payload_.f64;
        case VarKind::Currency:
            return static_cast<double>(payload_.i64) / kCurrencyScale;
        case VarKind::String:
        case VarKind::UnicodeString: {
            ParsedNumber number = StringNumber(*this, VarKind::Double);
            return number.form == ParsedNumber::Form::Integer ? static_cast<double>(number.integer)
                                                              : number.real;
        }
        default:
            RaiseVariantTypeCast(VarType(), VarKind::Double);
    }
}

std::int64_t Variant::ToCurrencyCount() const {
    constexpr std::int64_t kMaxWhole = std::numeric_limits<std::int64_t>::max() / kCurrencyScale;
    // The limit is tested before the multiplication, because signed overflow is undefined. The
    // largest whole amount is 922337203685477.
    auto scaleInteger = [&](std::int64_t whole) {
        if (whole > kMaxWhole || whole < -kMaxWhole) {
            RaiseVariantOverflow(VarType(), VarKind::Currency);
        }
        return whole * kCurrencyScale;
    };
    // Scaling comes first and rounding second, so the fifth decimal decides: 1.23456 becomes
    // 12345.6 and then a count of 12346.
    auto scaleFloat = [&](double real) {
        return RoundToRange(real * kCurrencyScale, -std::numeric_limits<std::int64_t>::max(),
                            std::numeric_limits<std::int64_t>::max(), VarType(), VarKind::Currency);
    };
    switch (Kind()) {
        case VarKind::Currency:
            return payload_.i64;
        case VarKind::Empty:
            return 0;
        case VarKind::Boolean:
            return BooleanValue() ? -kCurrencyScale : 0;
        case VarKind::Single:
        case VarKind::Double:
        case VarKind::Date:
            return scaleFloat(payload_.f64);
        case VarKind::String:
        case VarKind::UnicodeString: {
            ParsedNumber number = StringNumber(*this, VarKind::Currency);
            return number.form == ParsedNumber::Form::Integer ? scaleInteger(number.integer)
                                                              : scaleFloat(number.real);
        }
        default:
            if (IsInteger()) return scaleInteger(payload_.i64);
            RaiseVariantTypeCast(VarType(), VarKind::Currency);
    }
}

double Variant::ToDate() const {
    switch (Kind()) {
        case VarKind::Date:
            return payload_.f64;
        case VarKind::String:
        case VarKind::UnicodeString: {
            // The library's date text, read with the same parser; control characters around
            // it (a line end read from a file) are passed over.
            const std::u16string text = ToText();
            std::u16string_view view(text);
            while (!view.empty() && view.front() <= u' ') view.remove_prefix(1);
            while (!view.empty() && view.back() <= u' ') view.remove_suffix(1);
            double days = 0;
            if (TryStrToDateTime(view, days)) return days;
            RaiseVariantTypeCast(VarType(), VarKind::Date);
        }
        case VarKind::Null:
        case VarKind::Dispatch:
        case VarKind::Array:
        case VarKind::Error:
            RaiseVariantTypeCast(VarType(), VarKind::Date);
        default:
            // The remaining kinds count as a number of days: Empty is day 0 and an Integer 2 is
            // day 2.
            return ToDouble();
    }
}

// Produces the text of a single value. Null, Dispatch, Array and Error have none and raise a cast
// error; ValueToText is the variant that accepts Null.
std::u16string Variant::ToText() const {
    switch (Kind()) {
        case VarKind::Empty:
            return std::u16string();
        case VarKind::UnicodeString:
            return Text();
        case VarKind::String:
            return DecodeBytes(NarrowBytes(), NarrowCodePage());
        case VarKind::Boolean:
            return BooleanValue() ? u"True" : u"False";
        case VarKind::Single:
            // Seven digits hide the noise of widening a float to double: 0.1 is held as about
            // 0.100000001490116 and still prints as "0.1". Doubles get 15 digits for the same
            // reason, so 0.1 + 0.2 prints as "0.3".
            return AsciiToText(FormatFloatGeneral(payload_.f64, 7));
        case VarKind::Double:
            return AsciiToText(FormatFloatGeneral(payload_.f64, 15));
        case VarKind::Currency:
            return AsciiToText(FormatCurrency(payload_.i64));
        case VarKind::Date:
            return AsciiToText(FormatDateTime(payload_.f64));
        default:
            if (IsInteger()) {
                // The longest int64 takes 20 characters with its sign, so the conversion cannot
                // run out of room. std::to_chars writes no terminator, hence the length taken from
                // the end pointer.
                char buffer[24];
                auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), payload_.i64);
                return AsciiToText(
                    std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
            }
            RaiseVariantTypeCast(VarType(), VarKind::UnicodeString);
    }
}

std::u16string Variant::ValueToText() const {
    // Null becomes empty text here, where ToText would raise. Arrays and dispatch objects still
    // raise.
    if (IsNull()) return std::u16string();
    return ToText();
}

std::string Variant::ToNarrowBytes() const {
    // A narrow value gives its bytes unchanged, in its own code page, which need not be the ANSI
    // one used for every other kind below.
    if (IsNarrow()) return NarrowBytes();
    // ToText would raise for Null as well, but its message would name UnicodeString as the target.
    if (IsNull()) RaiseVariantTypeCast(VarType(), VarKind::String);
    return EncodeText(ToText(), AnsiCodePage());
}

// Returns a new value of the requested kind, or raises a cast or overflow error; this value is not
// changed.
Variant Variant::AsKind(VarKind kind) const {
    // A matching kind returns a plain copy, so a narrow string keeps its code page instead of
    // being encoded again.
    if (kind == VarKind::Variant || kind == Kind()) return *this;
    // Arrays and objects convert to nothing but their own kind, not even to Empty or Null, which
    // accept every other source.
    if (IsArray() || IsDispatch()) RaiseVariantTypeCast(VarType(), kind);
    switch (kind) {
        case VarKind::Empty:
            return Variant();
        case VarKind::Null:
            return Null();
        case VarKind::Boolean:
            return FromBoolean(ToBoolean());
        case VarKind::ShortInt:
        case VarKind::Byte:
        case VarKind::SmallInt:
        case VarKind::Word:
        case VarKind::Integer:
        case VarKind::LongWord:
        case VarKind::Int64: {
            if (IsNull()) RaiseVariantTypeCast(VarType(), kind);
            std::int64_t low = 0, high = 0;
            IntegerRange(kind, low, high);
            return Scalar(kind, IntegerIn(*this, kind, low, high));
        }
        case VarKind::Single: {
            double value = ToDouble();
            // Only finite values can overflow: 1e39 raises, while infinity and NaN pass through to
            // the Single.
            if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
                RaiseVariantOverflow(VarType(), VarKind::Single);
            }
            return FromSingle(static_cast<float>(value));
        }
        case VarKind::Double:
            return FromDouble(ToDouble());
        case VarKind::Currency:
            if (IsNull()) RaiseVariantTypeCast(VarType(), kind);
            return FromCurrencyCount(ToCurrencyCount());
        case VarKind::Date:
            if (IsEmpty()) return FromDate(0);
            return FromDate(ToDate());
        case VarKind::UnicodeString:
            return FromText(ToText());
        case VarKind::String:
            if (IsNull()) RaiseVariantTypeCast(VarType(), kind);
            return FromNarrow(EncodeText(ToText(), AnsiCodePage()), AnsiCodePage());
        default:
            RaiseVariantTypeCast(VarType(), kind);
    }
}

// ---------------------------------------------------------------------------------------------
// Fixed formats
// ---------------------------------------------------------------------------------------------

std::string FormatFloatGeneral(double value, int precision) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";  // Also -0.
    if (precision < 1) precision = 1;
    // With at most 17 digits, the sign, point and exponent fit easily in the buffer below, so the
    // result of to_chars needs no error check.
    if (precision > 17) precision = 17;

    // Scientific form rounded to [precision] significant digits correctly: d.ddde±x. Fast path:
    // std::to_chars gives printf's "%.*e" digits at a fraction of snprintf's cost.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof(buffer) - 1, value,
                                       std::chars_format::scientific, precision - 1);
    *written.ptr = '\0';
    const char* p = buffer;
    bool negative = false;
    if (*p == '-') negative = true, ++p;
    std::string digits;
    while (*p != 'e') {
        if (*p != '.') digits += *p;
        ++p;
    }
    // The exponent follows the "e" with its sign and at least two digits, as in "e+03", which atoi
    // reads as 3. It needs the terminator written above, because to_chars adds none.
    int exponent = std::atoi(p + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = negative ? "-" : "";
    // Scientific when the point would fall beyond the precision or more than 4 places before
    // the first digit (1E15, 1.5E-5); fixed otherwise (123456789012345, 0.0001).
    if (exponent + 1 > precision || exponent + 1 < -3) {
        // The digits "15" with exponent -5 give "1.5E-5". A single digit gets no point, and a
        // positive exponent no plus sign, as in "1E20".
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "E";
        if (exponent < 0) out += "-";
        out += std::to_string(exponent < 0 ? -exponent : exponent);
    } else if (exponent >= 0) {
        const auto wholeDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= wholeDigits) {
            // Zeros stripped earlier are put back up to the units place: 1200 has the digits "12"
            // and exponent 3, so two zeros follow.
            out += digits + std::string(wholeDigits - digits.size(), '0');
        } else {
            out += digits.substr(0, wholeDigits) + "." + digits.substr(wholeDigits);
        }
    } else {
        // An exponent of -4 needs three zeros after the point: the digits "15" give "0.00015".
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return out;
}

std::string FormatCurrency(std::int64_t count) {
    const bool negative = count < 0;
    // The magnitude is computed unsigned, because the lowest int64 has no positive counterpart and
    // negating it as signed would overflow.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    std::string out = negative ? "-" : "";
    out += std::to_string(magnitude / kCurrencyScale);
    std::uint64_t fraction = magnitude % kCurrencyScale;
    if (fraction != 0) {
        char buffer[8];
        // Padding to four digits keeps the places right: a count of 10050 leaves the fraction 50,
        // printed as "0050" and trimmed to "005", so the result is "1.005". The trimming loop ends
        // because a nonzero fraction has a nonzero digit.
        std::snprintf(buffer, sizeof(buffer), "%04llu", static_cast<unsigned long long>(fraction));
        std::string decimals(buffer);
        while (decimals.back() == '0') decimals.pop_back();
        out += "." + decimals;
    }
    return out;
}

std::string FormatDateTime(double days) {
    const DayAndTime split = SplitDateTime(days);
    // A day count that is not a valid date is shown as a plain number, so converting a Date to
    // text does not fail here.
    if (!split.validDate) return FormatFloatGeneral(days);
    // The time alone on day 0, the date alone at midnight (to the millisecond), else both:
    // the short date and the long time of the fixed locale.
    const std::u16string_view pattern = split.day == 0            ? u"tt"
                                        : split.milliseconds == 0 ? u"ddddd"
                                                                  : u"ddddd tt";
    const std::u16string text = FormatDateTimeText(pattern, days);
    return std::string(text.begin(), text.end());  // digits and separators: ASCII
}

}  // namespace kolvane
