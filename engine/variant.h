// Variant: the dynamic value of every script value, argument, result and variable.
//
// A Variant is a kind tag plus an 8-byte payload. Scalars (integers, floats, currency, dates,
// Booleans) live in the payload; text, narrow strings, arrays and automation objects live in
// reference-counted heap blocks that copies share. A shared block is copied on the first write,
// and a block that nothing else shares is written in place, so `s = s + x` in a loop stays
// linear. Conversions between kinds and their errors are here (the texts are in messages.h);
// the operators are in variant_operations.h.
//
// Layout (16 bytes, pinned by static_assert below):
//
//   offset 0  uint64  header_   the tag, always read and written as one word:
//                 bits 0-15   the VarKind code (Array for every array)
//                 bits 16-31  String: the CodePage of the bytes; Array: the element VarKind;
//                             otherwise 0
//                 bit 32      set when payload_ is a block this value holds a reference to
//                             (so copies test one bit, not the kind)
//   offset 8  8 bytes payload_  by kind:
//       Empty, Null                      nothing
//       ShortInt, SmallInt, Integer,     int64 (the value; its range is the kind's)
//       Byte, Word, LongWord, Int64,
//       Error
//       Boolean                          int64 0 or 1
//       Single, Double, Date             double (Date: days since 1899-12-30, time as fraction)
//       Currency                         int64 count of 1/10000
//       UnicodeString                    TextBlock* (nullptr for the empty text)
//       String                           NarrowBlock* (nullptr for no bytes)
//       Array                            ArrayBlock*
//       Dispatch                         DispatchObject* (never nullptr)
//
// Ownership: a Variant owns one reference to its block. Copying adds a reference (atomic),
// destroying or overwriting drops it; moving steals it and leaves the source Empty. Scalar kinds
// never allocate.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/dispatch.h"
#include "util/charset.h"

namespace kolvane {

// The kind of a Variant, with the platform's codes (what VarType reports).
enum class VarKind : std::uint16_t {
    Empty = 0,
    Null = 1,
    SmallInt = 2,
    Integer = 3,
    Single = 4,
    Double = 5,
    Currency = 6,
    Date = 7,
    OleStr = 8,
    Dispatch = 9,
    Error = 10,
    Boolean = 11,
    Variant = 12,
    Unknown = 13,
    Decimal = 14,
    ShortInt = 16,
    Byte = 17,
    Word = 18,
    LongWord = 19,
    Int64 = 20,
    String = 256,
    UnicodeString = 258,
    Array = 0x2000,
};

// The name of a kind in messages ("Integer", "UnicodeString", ...); "Unknown" for codes that
// name no kind.
std::string_view VarKindName(VarKind kind);

// The name of a full type code: a kind name, or "Array " + element kind name for 0x2000 + kind.
std::string VarTypeName(std::uint16_t typeCode);

// One dimension of an array: its low and high bound (high = low - 1 for no element).
struct ArrayBound {
    std::int32_t low = 0;
    std::int32_t high = -1;
};

// Arrays have one to three dimensions.
inline constexpr int kMaxArrayDimensions = 3;

// Integer values of 1/10000 in a Currency.
inline constexpr std::int64_t kCurrencyScale = 10000;

namespace variant_detail {

// The head of every shared block: an atomic count of the Variants that refer to it.
struct RefCountedBlock {
    mutable std::atomic<std::uint32_t> refs{1};
};
struct TextBlock : RefCountedBlock {
    std::u16string text;
};
struct NarrowBlock : RefCountedBlock {
    std::string bytes;
};
struct ArrayBlock;

// What Text() and NarrowBytes() give for an empty string, which holds no block.
inline const std::u16string kEmptyText;
inline const std::string kEmptyBytes;

}  // namespace variant_detail

class Variant {
  public:
    // --- Construction ---------------------------------------------------------------------

    // An Empty value.
    Variant() noexcept = default;
    // Fast path: copying, moving and destroying are forced inline; out of line they cost a call
    // per argument, result and saved local on every script call.
    [[gnu::always_inline]] Variant(const Variant& other) noexcept
        : header_(other.header_) {
        payload_ = other.payload_;
        if (HoldsBlock()) AddRefBlock();
    }
    [[gnu::always_inline]] Variant(Variant&& other) noexcept
        : header_(other.header_) {
        payload_ = other.payload_;
        other.header_ = kEmptyHeader;
    }
    [[gnu::always_inline]] Variant& operator=(const Variant& other) noexcept {
        if (!HoldsBlock() && !other.HoldsBlock()) {
            // Fast path: scalar over scalar needs no reference counting.
            header_ = other.header_;
            payload_ = other.payload_;
            return *this;
        }
        // Fast path: a value that already refers to the same block (a host function's
        // parameter receiving the same text on every call) keeps it without touching the
        // reference count; this also covers assigning a value to itself.
        if (header_ != other.header_ || payload_.pointer != other.payload_.pointer) {
            Variant copy(other);
            Swap(copy);
        }
        return *this;
    }
    [[gnu::always_inline]] Variant& operator=(Variant&& other) noexcept {
        // The source is taken and emptied before this value's block is released: that block
        // may hold the source (an element of this array), and a self-move keeps the value.
        const std::uint64_t header = other.header_;
        const Payload payload = other.payload_;
        other.header_ = kEmptyHeader;
        if (HoldsBlock()) ReleaseBlock();
        header_ = header;
        payload_ = payload;
        return *this;
    }
    [[gnu::always_inline]] ~Variant() {
        if (HoldsBlock()) ReleaseBlock();
    }

    // Exchanges two values without touching reference counts.
    void Swap(Variant& other) noexcept {
        std::swap(header_, other.header_);
        std::swap(payload_, other.payload_);
    }

    // Fast path: replaces an Integer value by [value] in place (the value holds no block).
    void SetIntegerInPlace(std::int32_t value) {
        assert(Kind() == VarKind::Integer);
        payload_.i64 = value;
    }

    // Fast path: replaces a Double value by [value] in place (the value holds no block).
    void SetDoubleInPlace(double value) {
        assert(Kind() == VarKind::Double);
        payload_.f64 = value;
    }

    // Makes the value Empty, releasing what it held.
    void Clear() noexcept {
        if (HoldsBlock()) ReleaseBlock();
        header_ = kEmptyHeader;
        payload_.i64 = 0;
    }

    static Variant Empty() { return Variant(); }
    static Variant Null() { return Scalar(VarKind::Null, 0); }
    static Variant FromBoolean(bool value) { return Scalar(VarKind::Boolean, value ? 1 : 0); }
    static Variant FromShortInt(std::int8_t value) { return Scalar(VarKind::ShortInt, value); }
    static Variant FromByte(std::uint8_t value) { return Scalar(VarKind::Byte, value); }
    static Variant FromSmallInt(std::int16_t value) { return Scalar(VarKind::SmallInt, value); }
    static Variant FromWord(std::uint16_t value) { return Scalar(VarKind::Word, value); }
    static Variant FromInteger(std::int32_t value) { return Scalar(VarKind::Integer, value); }
    static Variant FromLongWord(std::uint32_t value) { return Scalar(VarKind::LongWord, value); }
    static Variant FromInt64(std::int64_t value) { return Scalar(VarKind::Int64, value); }
    static Variant FromSingle(float value) { return Float(VarKind::Single, value); }
    static Variant FromDouble(double value) { return Float(VarKind::Double, value); }
    // A date-time: days since 1899-12-30, the time of day as the fraction.
    static Variant FromDate(double days) { return Float(VarKind::Date, days); }
    // A Currency from its count of 1/10000 (FromCurrencyCount(15000) is 1.5).
    static Variant FromCurrencyCount(std::int64_t count) {
        return Scalar(VarKind::Currency, count);
    }
    // An Error value (the platform's "missing argument" marker and similar codes).
    static Variant FromErrorCode(std::int32_t code) { return Scalar(VarKind::Error, code); }
    // A UnicodeString.
    static Variant FromText(std::u16string text);
    // The text is copied straight into the new block (one allocation for a short text).
    static Variant FromText(std::u16string_view text);
    static Variant FromText(const char16_t* text) { return FromText(std::u16string(text)); }
    // A UnicodeString decoded from UTF-8 [bytes].
    static Variant FromUtf8(std::string_view bytes) { return FromText(Utf8ToText(bytes)); }
    // A narrow String holding [bytes] in [codePage].
    static Variant FromNarrow(std::string bytes, CodePage codePage);
    // A narrow String holding [bytes] in the ANSI code page.
    static Variant FromNarrow(std::string bytes) {
        return FromNarrow(std::move(bytes), AnsiCodePage());
    }
    // A Dispatch value; takes a reference to [object], which must not be null.
    static Variant FromDispatch(DispatchObject* object);
    // A new array with the given bounds (one to three dimensions) whose elements are Empty.
    // [elementKind] is the kind elements are converted to when stored with ArrayPut; Variant
    // stores them as they are.
    static Variant MakeArray(std::span<const ArrayBound> bounds,
                             VarKind elementKind = VarKind::Variant);
    // A one-dimensional array of Variants with bounds 0 .. size-1 holding [elements].
    static Variant MakeArray(std::span<const Variant> elements);

    // --- Kind -----------------------------------------------------------------------------

    VarKind Kind() const { return static_cast<VarKind>(KindCode()); }
    // The full type code: the kind, or 0x2000 + element kind for an array (what VarType gives).
    std::uint16_t VarType() const {
        return IsArray() ? static_cast<std::uint16_t>(KindCode() | Subtag()) : KindCode();
    }
    // The type name used in messages ("Integer", "Array Variant", ...).
    std::string TypeName() const { return VarTypeName(VarType()); }

    bool IsEmpty() const { return Kind() == VarKind::Empty; }
    bool IsNull() const { return Kind() == VarKind::Null; }
    bool IsArray() const { return Kind() == VarKind::Array; }
    bool IsDispatch() const { return Kind() == VarKind::Dispatch; }
    bool IsBoolean() const { return Kind() == VarKind::Boolean; }
    bool IsUnicodeString() const { return Kind() == VarKind::UnicodeString; }
    bool IsNarrow() const { return Kind() == VarKind::String; }
    // Whether the value is text of either string kind.
    bool IsString() const { return IsUnicodeString() || IsNarrow(); }
    // Whether the kind is one of the integer kinds (ShortInt ... Int64).
    bool IsInteger() const { return IsIntegerKind(Kind()); }
    // Whether the kind is Single, Double, Currency or Date.
    bool IsFloat() const { return IsFloatKind(Kind()); }
    // Whether the value is a number of any kind (integer or float kinds).
    bool IsNumber() const { return IsInteger() || IsFloat(); }

    static bool IsIntegerKind(VarKind kind) {
        switch (kind) {
            case VarKind::ShortInt:
            case VarKind::Byte:
            case VarKind::SmallInt:
            case VarKind::Word:
            case VarKind::Integer:
            case VarKind::LongWord:
            case VarKind::Int64:
                return true;
            default:
                return false;
        }
    }
    static bool IsFloatKind(VarKind kind) {
        return kind == VarKind::Single || kind == VarKind::Double || kind == VarKind::Currency ||
               kind == VarKind::Date;
    }

    // --- Raw access (no conversion; the kind must match) ----------------------------------

    // The value of an integer kind, or of Error, as a 64-bit integer.
    std::int64_t IntegerValue() const {
        assert(IsInteger() || Kind() == VarKind::Error);
        return payload_.i64;
    }
    // The value of Single, Double or Date.
    double FloatValue() const {
        assert(Kind() == VarKind::Single || Kind() == VarKind::Double || Kind() == VarKind::Date);
        return payload_.f64;
    }
    bool BooleanValue() const {
        assert(IsBoolean());
        return payload_.i64 != 0;
    }
    std::int64_t CurrencyCount() const {
        assert(Kind() == VarKind::Currency);
        return payload_.i64;
    }
    // The text of a UnicodeString, without copying.
    const std::u16string& Text() const {
        assert(IsUnicodeString());
        if (!IsUnicodeString() || payload_.text == nullptr) return variant_detail::kEmptyText;
        return payload_.text->text;
    }
    // The bytes of a narrow String, without copying.
    const std::string& NarrowBytes() const {
        assert(IsNarrow());
        if (!IsNarrow() || payload_.narrow == nullptr) return variant_detail::kEmptyBytes;
        return payload_.narrow->bytes;
    }
    // The code page of a narrow String's bytes.
    CodePage NarrowCodePage() const {
        assert(IsNarrow());
        return Subtag();
    }
    // The automation object of a Dispatch value.
    DispatchObject* Dispatch() const {
        assert(IsDispatch());
        return payload_.dispatch;
    }

    // --- In-place writes (copy on write when the block is shared) -------------------------

    // The text of a UnicodeString for writing; copies it first when it is shared.
    std::u16string& MutableText();
    // The bytes of a narrow String for writing; copies them first when they are shared.
    std::string& MutableNarrowBytes();
    // Appends [text] to a UnicodeString. Fast path: a text block that nothing else shares grows
    // in place (amortised), so repeated appends are linear.
    void AppendText(std::u16string_view text);
    // Appends [bytes] to a narrow String (bytes in the String's own code page), in place when
    // nothing else shares the block.
    void AppendNarrow(std::string_view bytes);
    // Whether the value's heap block is referred to by this Variant alone (false for scalars).
    bool IsUniqueBlock() const;
    // The address of the heap block's data (text or bytes buffer, array elements), for tests
    // that check sharing and in-place growth; nullptr for scalars and empty texts.
    const void* DataAddress() const;

    // --- Conversions (raise the conversion errors) ----------------------------------------

    // Boolean: numbers are true when non-zero; strings "True"/"False" (any case) or a number;
    // Empty is false; Null raises.
    bool ToBoolean() const {
        if (Kind() == VarKind::Boolean) return payload_.i64 != 0;  // Fast path.
        return ToBooleanSlow();
    }
    // 32-bit Integer: floats round half to even and must fit; true is -1; strings are parsed.
    std::int32_t ToInteger() const {
        if (Kind() == VarKind::Integer) return static_cast<std::int32_t>(payload_.i64);
        return ToIntegerSlow();
    }
    // 64-bit integer, by the same rules.
    std::int64_t ToInt64() const;
    // Double: numbers widen, true is -1, strings are parsed (decimal point ".").
    double ToDouble() const {
        if (Kind() == VarKind::Double) return payload_.f64;  // Fast path.
        return ToDoubleSlow();
    }
    // Currency as its count of 1/10000.
    std::int64_t ToCurrencyCount() const;
    // Date-time as days since 1899-12-30.
    double ToDate() const;
    // Text: integers in decimal, floats with up to 15 significant digits, Currency with up to
    // 4 decimals, dates as "yyyy-mm-dd hh:nn:ss", "True"/"False"; a String decoded with its own
    // code page; Empty gives ""; Null raises.
    std::u16string ToText() const;
    // ToText without a copy for a UnicodeString: a view of its own text; any other kind is
    // converted into [storage], which the view then refers to. Valid while both live unchanged.
    std::u16string_view TextView(std::u16string& storage) const {
        if (IsUnicodeString()) return Text();
        storage = ToText();
        return storage;
    }
    // Like ToText, but Null gives "" (the explicit value-to-text conversion).
    std::u16string ValueToText() const;
    // Narrow bytes: a String's own bytes (whatever its code page), other values' text encoded
    // in the ANSI code page.
    std::string ToNarrowBytes() const;
    // Converts the value to [kind] (a scalar kind, String, UnicodeString, Null, Empty or
    // Variant for "as it is"); raises when the value does not convert. Arrays and Dispatch
    // values convert only to themselves.
    Variant AsKind(VarKind kind) const;

    // --- Arrays (dimensions are numbered from 1) ------------------------------------------

    // The number of dimensions (1 to 3); raises "Invalid variant operation" for a non-array.
    int ArrayDimCount() const;
    std::int32_t ArrayLowBound(int dimension) const;
    std::int32_t ArrayHighBound(int dimension) const;
    // The kind elements are stored as (Variant for engine-made arrays).
    VarKind ArrayElementKind() const;
    // The number of elements over all dimensions.
    std::int64_t ArrayElementCount() const;
    // The element at [indices] (one index per dimension); raises the bounds error.
    const Variant& ArrayGet(std::span<const std::int32_t> indices) const;
    const Variant& ArrayGet(std::int32_t index) const { return ArrayGet({&index, 1}); }
    // The element at [indices] for writing; copies the array first when it is shared. Do not
    // assign the array itself to the element through this reference (that would make the
    // array hold itself): ArrayPut copies in that case.
    Variant& ArrayAt(std::span<const std::int32_t> indices);
    Variant& ArrayAt(std::int32_t index) { return ArrayAt({&index, 1}); }
    // Stores [value] at [indices], converted to the element kind unless that is Variant.
    void ArrayPut(std::span<const std::int32_t> indices, const Variant& value);
    void ArrayPut(std::int32_t index, const Variant& value) { ArrayPut({&index, 1}, value); }
    // Changes the high bound of the last dimension, keeping the elements that still fit; new
    // elements are Empty.
    void ArrayRedim(std::int32_t newHigh);
    // Fast path for element reads and writes (defined in variant_array.h): the element at
    // [index] of a one-dimensional array, the bounds checked as ArrayGet checks them; nullptr
    // when the value is no one-dimensional array.
    const Variant* FlatArrayElement(std::int32_t index) const;
    // The same element for writing, the array copied first when it is shared (after the
    // bounds check); nullptr also when elements are converted to a kind (ArrayPut does that).
    Variant* MutableFlatArrayElement(std::int32_t index);

  private:
    static Variant Scalar(VarKind kind, std::int64_t value) {
        Variant v;
        v.header_ = MakeHeader(kind);
        v.payload_.i64 = value;
        return v;
    }
    static Variant Float(VarKind kind, double value) {
        Variant v;
        v.header_ = MakeHeader(kind);
        v.payload_.f64 = value;
        return v;
    }
    // A UnicodeString that takes over [block] (nullptr: the empty text).
    static Variant OfTextBlock(variant_detail::TextBlock* block);

    // Whether the payload is a block this value holds a reference to (text, narrow bytes,
    // an array, an automation object; never for the empty text).
    bool HoldsBlock() const { return (header_ & kOwnsBlockBit) != 0; }
    void AddRefBlock() const;
    void ReleaseBlock() noexcept;

    bool ToBooleanSlow() const;
    std::int32_t ToIntegerSlow() const;
    double ToDoubleSlow() const;

    variant_detail::ArrayBlock& ArrayData() const;
    variant_detail::ArrayBlock& UniqueArrayData();
    std::int64_t ArrayOffset(std::span<const std::int32_t> indices) const;

    // The tag word (see the layout above); written whole, so that a read of it after a write
    // is always served by that one store.
    static constexpr std::uint64_t kOwnsBlockBit = std::uint64_t{1} << 32;
    static constexpr std::uint64_t MakeHeader(VarKind kind, std::uint16_t subtag = 0,
                                              bool ownsBlock = false) {
        return static_cast<std::uint16_t>(kind) | (std::uint64_t{subtag} << 16) |
               (ownsBlock ? kOwnsBlockBit : 0);
    }
    static constexpr std::uint64_t kEmptyHeader = static_cast<std::uint16_t>(VarKind::Empty);
    std::uint16_t KindCode() const { return static_cast<std::uint16_t>(header_); }
    std::uint16_t Subtag() const { return static_cast<std::uint16_t>(header_ >> 16); }

    std::uint64_t header_ = kEmptyHeader;
    union Payload {
        std::int64_t i64;
        double f64;
        void* pointer;
        variant_detail::TextBlock* text;
        variant_detail::NarrowBlock* narrow;
        variant_detail::ArrayBlock* array;
        DispatchObject* dispatch;
    } payload_{0};
};

static_assert(sizeof(Variant) == 16, "a Variant is a 16-byte tag plus payload");
static_assert(sizeof(void*) <= 8, "pointers must fit the 8-byte payload");

// --- Formatting helpers shared with the built-in library ----------------------------------

// A float in general format with up to [precision] significant digits ("0.1", "1E20",
// "1.5E-5", "NAN", "INF"); -0 gives "0".
std::string FormatFloatGeneral(double value, int precision = 15);
// A Currency count as text with up to 4 decimals ("1.5", "-0.0001").
std::string FormatCurrency(std::int64_t count);
// A date-time as "yyyy-mm-dd hh:nn:ss" (date_text.h's formatter): the date alone when there is
// no time part, the time alone when the date part is 0; outside the date range, the number.
std::string FormatDateTime(double days);

// The result of parsing a number from text.
struct ParsedNumber {
    enum class Form { None, Integer, Float } form = Form::None;
    std::int64_t integer = 0;
    double real = 0;
};
// Parses a number: blanks around it, optional sign, decimal digits with "." and an exponent,
// or hexadecimal integers after "$" or "0x". Form None when the text is not a number.
ParsedNumber ParseNumber(std::u16string_view text);
ParsedNumber ParseNumber(std::string_view bytes);

}  // namespace kolvane
