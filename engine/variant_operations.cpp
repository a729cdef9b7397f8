// The Variant operators: arithmetic with integer widening, string joining, logic, shifts and
// comparisons. The rules are listed in variant_operations.h; scalar operands never allocate.
#include "engine/variant_operations.h"

#include <cmath>
#include <limits>

#include "engine/integer_fast_paths.h"
#include "engine/messages.h"
#include "util/error.h"

namespace kolvane {

namespace {

// A value as a number: its class decides the kind of the result.
struct Number {
    // The class decides which member is worked on: Int and Wide use the integer, Real and Date use
    // the double. Wide carries over to the result, so an Int64 holding 5 plus an Integer 1 gives
    // an Int64 6, although 6 fits 32 bits.
    enum class Class {
        Int,   // fits 32 bits and came from a kind of at most 32 bits (or a text that fits)
        Wide,  // an Int64 or LongWord value, or a text integer beyond 32 bits
        Real,  // Single, Double, Currency or a text in float form
        Date,  // a date-time
    } cls = Class::Int;
    // Stays 0 for Real and Date, so a float must go through IntegerOf or IntegerNumber before this
    // is read.
    std::int64_t integer = 0;  // for Int and Wide
    // For a Wide integer beyond 2^53 this copy may be rounded, which is why two integral operands
    // are added and compared through the integer member.
    double real = 0;           // for every class
};

bool FitsInt32(std::int64_t value) {
    return value >= INT32_MIN && value <= INT32_MAX;
}

// [value] as a number for an operation; Null must have been handled by the caller.
Number ToNumber(const Variant& value) {
    Number n;
    // Integral kinds break out to the shared conversion after the switch; float kinds set their
    // double themselves and return early.
    switch (value.Kind()) {
        case VarKind::Integer:  // Fast path first.
        case VarKind::ShortInt:
        case VarKind::Byte:
        case VarKind::SmallInt:
        case VarKind::Word:
            n.integer = value.IntegerValue();
            break;
        case VarKind::LongWord:
        case VarKind::Int64:
            n.cls = Number::Class::Wide;
            n.integer = value.IntegerValue();
            break;
        // Empty counts as the Int 0 that the defaults already describe.
        case VarKind::Empty:
            break;
        case VarKind::Boolean:
            // True is -1, all bits set, so a Boolean mixed with an integer works as a full mask:
            // True and 6 is -1 & 6 = 6.
            n.integer = value.BooleanValue() ? -1 : 0;
            break;
        case VarKind::Single:
        case VarKind::Double:
        case VarKind::Currency:
            n.cls = Number::Class::Real;
            // Currency joins calculations as a double, so sums and products with it come out as
            // Double. VarNegate handles Currency before it gets here to keep the kind.
            n.real = value.ToDouble();
            return n;
        case VarKind::Date:
            n.cls = Number::Class::Date;
            n.real = value.FloatValue();
            return n;
        case VarKind::String:
        case VarKind::UnicodeString: {
            ParsedNumber parsed = value.IsNarrow()
                                      ? ParseNumber(std::string_view(value.NarrowBytes()))
                                      : ParseNumber(std::u16string_view(value.Text()));
            // A text that is no number raises a cast error instead of counting as 0.
            if (parsed.form == ParsedNumber::Form::None) {
                RaiseVariantTypeCast(value.VarType(), VarKind::Double);
            }
            if (parsed.form == ParsedNumber::Form::Float) {
                n.cls = Number::Class::Real;
                n.real = parsed.real;
                return n;
            }
            n.integer = parsed.integer;
            // The text "5" counts as Int, while "2147483648" is one past the 32-bit range and
            // becomes Wide.
            if (!FitsInt32(parsed.integer)) n.cls = Number::Class::Wide;
            break;
        }
        default:
            RaiseVariantInvalidOp();
    }
    n.real = static_cast<double>(n.integer);
    return n;
}

bool IsIntegral(const Number& n) {
    return n.cls == Number::Class::Int || n.cls == Number::Class::Wide;
}

// An integer result: Integer when both operands were 32-bit and it fits, else Int64.
Variant IntegerResult(std::int64_t value, const Number& left, const Number& right) {
    // Two Int operands still widen when the value needs it: 2147483647 + 1 does not fit, so
    // 2147483648 is returned as Int64.
    if (left.cls != Number::Class::Wide && right.cls != Number::Class::Wide && FitsInt32(value)) {
        return Variant::FromInteger(static_cast<std::int32_t>(value));
    }
    return Variant::FromInt64(value);
}

// [n] as a 64-bit integer for div, mod, logic and shifts: floats round half to even.
std::int64_t IntegerOf(const Number& n, const Variant& source) {
    if (IsIntegral(n)) return n.integer;
    // nearbyint follows the current rounding mode, by default to nearest even: 2.5 gives 2 and 3.5
    // gives 4.
    double rounded = std::nearbyint(n.real);
    // The upper bound is exclusive because 2^63 is a double but no int64, while -2^63 is both. The
    // test is written as a negated range so that NaN, which fails both comparisons, raises as
    // well; casting such values would be undefined.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) {
        RaiseVariantOverflow(source.VarType(), VarKind::Int64);
    }
    return static_cast<std::int64_t>(rounded);
}

// The class an integer taken from a float counts as: Int when it fits 32 bits.
Number IntegerNumber(const Number& n, const Variant& source) {
    Number result;
    result.integer = IntegerOf(n, source);
    // Wide stays Wide however small the value is. A float is judged by its rounded value: 2.5
    // becomes the Int 2, and 3e9 becomes Wide.
    result.cls = n.cls == Number::Class::Wide || !FitsInt32(result.integer) ? Number::Class::Wide
                                                                            : Number::Class::Int;
    result.real = static_cast<double>(result.integer);
    return result;
}

enum class ArithmeticOp { Add, Subtract, Multiply };

// Whether [value] is an Integer or a Double, the kinds of nearly every script number.
bool IsPlainNumber(const Variant& value) {
    return value.Kind() == VarKind::Integer || value.Kind() == VarKind::Double;
}

// Call this only after IsPlainNumber: a kind other than Double is read as an integer.
double PlainNumberValue(const Variant& value) {
    return value.Kind() == VarKind::Double ? value.FloatValue()
                                           : static_cast<double>(value.IntegerValue());
}

// Adds, subtracts or multiplies in up to three stages: the Double shortcut, exact 64-bit integers
// with overflow detection, then doubles. Two Integers skip the shortcut because their result has
// to stay an integer where possible.
Variant Arithmetic(ArithmeticOp op, const Variant& left, const Variant& right) {
    // Fast path: Integer and Double operands with at least one Double.
    if (IsPlainNumber(left) && IsPlainNumber(right) &&
        (left.Kind() == VarKind::Double || right.Kind() == VarKind::Double)) {
        const double a = PlainNumberValue(left);
        const double b = PlainNumberValue(right);
        switch (op) {
            case ArithmeticOp::Add:
                return Variant::FromDouble(a + b);
            case ArithmeticOp::Subtract:
                return Variant::FromDouble(a - b);
            case ArithmeticOp::Multiply:
                return Variant::FromDouble(a * b);
        }
    }
    // This must come before ToNumber, which has no case for Null. The shortcut above needs no such
    // test, since it admits Integer and Double alone.
    if (left.IsNull() || right.IsNull()) return Variant::Null();
    const Number a = ToNumber(left);
    const Number b = ToNumber(right);
    if (IsIntegral(a) && IsIntegral(b)) {
        std::int64_t result = 0;
        bool overflow = false;
        switch (op) {
            case ArithmeticOp::Add:
                // The builtin returns true when the exact result does not fit 64 bits. Two Int
                // operands cannot reach that: their largest product is 2^62.
                overflow = __builtin_add_overflow(a.integer, b.integer, &result);
                break;
            case ArithmeticOp::Subtract:
                overflow = __builtin_sub_overflow(a.integer, b.integer, &result);
                break;
            case ArithmeticOp::Multiply:
                overflow = __builtin_mul_overflow(a.integer, b.integer, &result);
                break;
        }
        if (!overflow) return IntegerResult(result, a, b);
        // Beyond 64 bits: the exact operation in floating point.
    }
    double result = 0;
    switch (op) {
        case ArithmeticOp::Add:
            result = a.real + b.real;
            break;
        case ArithmeticOp::Subtract:
            result = a.real - b.real;
            break;
        case ArithmeticOp::Multiply:
            result = a.real * b.real;
            break;
    }
    const bool leftDate = a.cls == Number::Class::Date;
    const bool rightDate = b.cls == Number::Class::Date;
    // A date moved by a number stays a date; the difference of two dates is a number of days.
    if ((op == ArithmeticOp::Add && leftDate != rightDate) ||
        (op == ArithmeticOp::Subtract && leftDate && !rightDate)) {
        return Variant::FromDate(result);
    }
    // Besides plain float results, this covers two dates added, a number minus a date, a product
    // with a date, and integer results beyond 64 bits.
    return Variant::FromDouble(result);
}

// Joins two values of which each is a string or Empty.
Variant Concatenate(const Variant& left, const Variant& right) {
    // Empty adds nothing, so the other operand is returned as it is and keeps its kind and code
    // page.
    if (left.IsEmpty()) return right;
    if (right.IsEmpty()) return left;
    // Bytes of one code page can be joined without conversion, and the result stays narrow. Any
    // other pair is joined as UTF-16 below, since one narrow string cannot hold bytes of two code
    // pages.
    if (left.IsNarrow() && right.IsNarrow() && left.NarrowCodePage() == right.NarrowCodePage()) {
        std::string bytes;
        bytes.reserve(left.NarrowBytes().size() + right.NarrowBytes().size());
        bytes += left.NarrowBytes();
        bytes += right.NarrowBytes();
        return Variant::FromNarrow(std::move(bytes), left.NarrowCodePage());
    }
    std::u16string text = left.ToText();
    if (right.IsUnicodeString()) {
        text += right.Text();
    } else {
        text += right.ToText();
    }
    return Variant::FromText(std::move(text));
}

bool IsStringOrEmpty(const Variant& value) {
    return value.IsString() || value.IsEmpty();
}

enum class LogicOp { And, Or, Xor };

// Works logically or bitwise depending on the operand kinds. Null wins over everything, so even
// False and Null gives Null.
Variant Logic(LogicOp op, const Variant& left, const Variant& right) {
    if (left.IsNull() || right.IsNull()) return Variant::Null();
    // A string counts as logical only beside a Boolean. Two strings are therefore combined bitwise
    // as numbers, and so is a Boolean with an integer.
    const bool leftLogical = left.IsBoolean() || (left.IsString() && right.IsBoolean());
    const bool rightLogical = right.IsBoolean() || (right.IsString() && left.IsBoolean());
    if (leftLogical && rightLogical) {
        const bool a = left.ToBoolean();
        const bool b = right.ToBoolean();
        switch (op) {
            case LogicOp::And:
                return Variant::FromBoolean(a && b);
            case LogicOp::Or:
                return Variant::FromBoolean(a || b);
            case LogicOp::Xor:
                return Variant::FromBoolean(a != b);
        }
    }
    // Floats are rounded before their bits are combined: 2.5 and 3 becomes 2 & 3 = 2.
    const Number a = IntegerNumber(ToNumber(left), left);
    const Number b = IntegerNumber(ToNumber(right), right);
    std::int64_t result = 0;
    switch (op) {
        case LogicOp::And:
            result = a.integer & b.integer;
            break;
        case LogicOp::Or:
            result = a.integer | b.integer;
            break;
        case LogicOp::Xor:
            result = a.integer ^ b.integer;
            break;
    }
    // Int operands are sign-extended to 64 bits, so combining two of them yields a value that fits
    // 32 bits again; only a Wide operand leads to Int64 here.
    return IntegerResult(result, a, b);
}

// The left operand alone sets the width, 64 bits for Wide and 32 otherwise; a Wide count does not
// widen the result.
Variant Shift(bool toLeft, const Variant& left, const Variant& right) {
    if (left.IsNull() || right.IsNull()) return Variant::Null();
    const Number a = IntegerNumber(ToNumber(left), left);
    const std::int64_t count = IntegerOf(ToNumber(right), right);
    if (a.cls == Number::Class::Wide) {
        // Shifting the unsigned pattern fills with zeros from the left, so a negative value
        // shifted right by at least one bit becomes positive.
        const auto bits = static_cast<std::uint64_t>(a.integer);
        const unsigned by = static_cast<unsigned>(count & 63);
        return Variant::FromInt64(static_cast<std::int64_t>(toLeft ? bits << by : bits >> by));
    }
    // An Int fits 32 bits, so the narrowing loses nothing. The result stays Integer and bits
    // pushed out are dropped: 1 shifted left by 31 is -2147483648, and -1 shifted right by 1 is
    // 2147483647.
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(a.integer));
    // The mask keeps the count within the width, as a shift by 32 or more would be undefined. A
    // count of 33 shifts by 1, and -1 shifts by 31.
    const unsigned by = static_cast<unsigned>(count & 31);
    return Variant::FromInteger(static_cast<std::int32_t>(toLeft ? bits << by : bits >> by));
}

// Compares two values of which each is a string or Empty.
VarRelation CompareStrings(const Variant& left, const Variant& right) {
    auto relation = [](int order) {
        return order < 0   ? VarRelation::Less
               : order > 0 ? VarRelation::Greater
                           : VarRelation::Equal;
    };
    if (left.IsNarrow() && right.IsNarrow() && left.NarrowCodePage() == right.NarrowCodePage()) {
        // Same code page: the bytes decide (compared as unsigned bytes).
        return relation(left.NarrowBytes().compare(right.NarrowBytes()));
    }
    // UTF-16 texts are ordered by code unit value, so case matters and no locale rules apply.
    if (left.IsUnicodeString() && right.IsUnicodeString()) {
        return relation(left.Text().compare(right.Text()));
    }
    return relation(left.ToText().compare(right.ToText()));
}

VarRelation CompareNumbers(const Number& a, const Number& b) {
    // Integers are compared exactly: 9007199254740993 and 9007199254740992 differ here but would
    // be equal as doubles.
    if (IsIntegral(a) && IsIntegral(b)) {
        return a.integer < b.integer   ? VarRelation::Less
               : a.integer > b.integer ? VarRelation::Greater
                                       : VarRelation::Equal;
    }
    if (a.real < b.real) return VarRelation::Less;
    if (a.real > b.real) return VarRelation::Greater;
    if (a.real == b.real) return VarRelation::Equal;
    // Reached only when a side is NaN, for which all three tests above fail.
    return VarRelation::Unordered;
}

}  // namespace

Variant VarAdd(const Variant& left, const Variant& right) {
    // Fast path: two Integers.
    if (left.Kind() == VarKind::Integer && right.Kind() == VarKind::Integer) {
        std::int32_t sum = 0;
        // On overflow the sum is taken again in 64 bits, the width IntegerValue returns, so
        // 2147483647 + 1 becomes the Int64 2147483648.
        if (AddIntegers(left.IntegerValue(), right.IntegerValue(), sum)) {
            return Variant::FromInteger(sum);
        }
        return Variant::FromInt64(left.IntegerValue() + right.IntegerValue());
    }
    // Joining needs at least one string and nothing but strings or Empty: "1" + "2" is "12",
    // whereas "1" + 2 goes to Arithmetic and gives 3. Two Empty values also go there and give the
    // Integer 0.
    if ((left.IsString() || right.IsString()) && IsStringOrEmpty(left) && IsStringOrEmpty(right)) {
        return Concatenate(left, right);
    }
    return Arithmetic(ArithmeticOp::Add, left, right);
}

Variant VarSubtract(const Variant& left, const Variant& right) {
    // Fast path: two Integers.
    if (left.Kind() == VarKind::Integer && right.Kind() == VarKind::Integer) {
        std::int32_t difference = 0;
        if (SubtractIntegers(left.IntegerValue(), right.IntegerValue(), difference)) {
            return Variant::FromInteger(difference);
        }
        return Variant::FromInt64(left.IntegerValue() - right.IntegerValue());
    }
    // Strings have no joining rule here, so they are read as numbers: "5" - "3" is the Integer 2.
    return Arithmetic(ArithmeticOp::Subtract, left, right);
}

Variant VarMultiply(const Variant& left, const Variant& right) {
    // Two Integers are multiplied in 64 bits and widened only if needed: 65536 * 65536 gives the
    // Int64 4294967296.
    return Arithmetic(ArithmeticOp::Multiply, left, right);
}

// The quotient is a Double even for integers that divide evenly: 6 by 3 gives 2.0.
Variant VarDivide(const Variant& left, const Variant& right) {
    if (left.IsNull() || right.IsNull()) return Variant::Null();
    const Number a = ToNumber(left);
    const Number b = ToNumber(right);
    // This also catches -0.0, Empty and False as divisors, and 0 by 0. The error class differs
    // from the one the integer divisions raise.
    if (b.real == 0) RaiseDivisionByZero(kZeroDivideErrorClass);
    return Variant::FromDouble(a.real / b.real);
}

Variant VarIntDivide(const Variant& left, const Variant& right) {
    if (left.IsNull() || right.IsNull()) return Variant::Null();
    // Both operands are rounded before dividing, so 7.6 by 2 is computed as 8 / 2 = 4.
    const Number a = IntegerNumber(ToNumber(left), left);
    const Number b = IntegerNumber(ToNumber(right), right);
    // The rounded divisor is tested, so 0.4 raises as well because it rounds to 0.
    if (b.integer == 0) RaiseDivisionByZero(kDivByZeroErrorClass);
    if (a.integer == std::numeric_limits<std::int64_t>::min() && b.integer == -1) {
        return Variant::FromDouble(-a.real);  // The one quotient beyond 64 bits.
    }
    // The quotient is cut toward zero: -7 by 2 gives -3. For Integers, -2147483648 by -1 gives
    // 2147483648, which IntegerResult widens to Int64.
    return IntegerResult(a.integer / b.integer, a, b);
}

Variant VarModulus(const Variant& left, const Variant& right) {
    // Fast path: two Integers with a divisor other than 0 and -1 (those take the checks below).
    std::int32_t remainder = 0;
    if (left.Kind() == VarKind::Integer && right.Kind() == VarKind::Integer &&
        ModulusIntegers(left.IntegerValue(), right.IntegerValue(), remainder)) {
        return Variant::FromInteger(remainder);
    }
    if (left.IsNull() || right.IsNull()) return Variant::Null();
    const Number a = IntegerNumber(ToNumber(left), left);
    const Number b = IntegerNumber(ToNumber(right), right);
    if (b.integer == 0) RaiseDivisionByZero(kDivByZeroErrorClass);
    if (b.integer == -1) return IntegerResult(0, a, b);  // Avoids INT64_MIN % -1.
    // The remainder takes the sign of the left operand: -7 by 3 leaves -1.
    return IntegerResult(a.integer % b.integer, a, b);
}

// Gives what VarAdd would give, but grows the target's own text where its form can stay the same,
// instead of building a new string for each addition.
void VarAddInPlace(Variant& target, const Variant& right) {
    if (target.IsUnicodeString() && right.IsString()) {
        if (right.IsUnicodeString()) {
            target.AppendText(right.Text());
        } else {
            target.AppendText(right.ToText());
        }
        return;
    }
    // With another code page, or a UTF-16 right side, the narrow target has to change form, so
    // those cases fall through to VarAdd.
    if (target.IsNarrow() && right.IsNarrow() &&
        target.NarrowCodePage() == right.NarrowCodePage()) {
        target.AppendNarrow(right.NarrowBytes());
        return;
    }
    // The sum is complete before the target is assigned, so an error raised by VarAdd leaves the
    // target unchanged.
    target = VarAdd(target, right);
}

Variant VarAnd(const Variant& left, const Variant& right) {
    return Logic(LogicOp::And, left, right);
}

Variant VarOr(const Variant& left, const Variant& right) {
    return Logic(LogicOp::Or, left, right);
}

Variant VarXor(const Variant& left, const Variant& right) {
    return Logic(LogicOp::Xor, left, right);
}

Variant VarShiftLeft(const Variant& left, const Variant& right) {
    return Shift(true, left, right);
}

Variant VarShiftRight(const Variant& left, const Variant& right) {
    return Shift(false, left, right);
}

// Negates logically for Booleans and Boolean words, and flips all bits for everything else: not 5
// is -6, and not 2.5 is -3 after rounding to 2.
Variant VarNot(const Variant& value) {
    if (value.IsNull()) return Variant::Null();
    if (value.IsBoolean()) return Variant::FromBoolean(!value.BooleanValue());
    if (value.IsString()) {
        // A text that reads as a Boolean word is negated logically.
        ParsedNumber parsed = value.IsNarrow() ? ParseNumber(std::string_view(value.NarrowBytes()))
                                               : ParseNumber(std::u16string_view(value.Text()));
        if (parsed.form == ParsedNumber::Form::None) {
            return Variant::FromBoolean(!value.ToBoolean());
        }
    }
    const Number n = IntegerNumber(ToNumber(value), value);
    // A default Number is of class Int, so the width of the result depends on the operand alone.
    const Number none;
    return IntegerResult(~n.integer, n, none);
}

Variant VarNegate(const Variant& value) {
    if (value.IsNull()) return Variant::Null();
    if (value.Kind() == VarKind::Currency) {
        // The lowest count has no positive counterpart in 64 bits; it skips the exact path and is
        // negated as a Double below.
        if (value.CurrencyCount() != std::numeric_limits<std::int64_t>::min()) {
            return Variant::FromCurrencyCount(-value.CurrencyCount());
        }
    }
    const Number n = ToNumber(value);
    if (IsIntegral(n)) {
        // Negating this value would overflow, so the result is the Double 2^63.
        if (n.integer == std::numeric_limits<std::int64_t>::min()) {
            return Variant::FromDouble(-n.real);
        }
        const Number none;
        // Negating the Integer -2147483648 gives 2147483648, which IntegerResult returns as Int64.
        return IntegerResult(-n.integer, n, none);
    }
    return Variant::FromDouble(-n.real);
}

// The order of the tests matters: Null and strings must be dealt with before the final numeric
// comparison, which cannot take Null and would read every text as a number.
VarRelation VarCompare(const Variant& left, const Variant& right) {
    // Fast path: two Integers.
    if (left.Kind() == VarKind::Integer && right.Kind() == VarKind::Integer) {
        const std::int64_t a = left.IntegerValue();
        const std::int64_t b = right.IntegerValue();
        return a < b ? VarRelation::Less : a > b ? VarRelation::Greater : VarRelation::Equal;
    }
    if (IsPlainNumber(left) && IsPlainNumber(right)) {
        // Fast path: Integer against Double.
        const double a = PlainNumberValue(left);
        const double b = PlainNumberValue(right);
        if (a < b) return VarRelation::Less;
        if (a > b) return VarRelation::Greater;
        return a == b ? VarRelation::Equal : VarRelation::Unordered;
    }
    // Null orders below every other value and equals only Null.
    if (left.IsNull() || right.IsNull()) {
        if (left.IsNull() && right.IsNull()) return VarRelation::Equal;
        return left.IsNull() ? VarRelation::Less : VarRelation::Greater;
    }
    // Only the same object compares as equal here. Two different objects go on to ToNumber, which
    // has no case for them and raises; VarEquals answers that pair itself.
    if (left.IsDispatch() && right.IsDispatch() && left.Dispatch() == right.Dispatch()) {
        return VarRelation::Equal;
    }
    if (left.IsString() || right.IsString()) {
        // Two strings compare as text, so "10" is less than "9", while "10" against the number 9
        // is compared numerically and is greater.
        if (IsStringOrEmpty(left) && IsStringOrEmpty(right)) return CompareStrings(left, right);
        if (left.IsBoolean() || right.IsBoolean()) {
            // A text against a Boolean is read as a Boolean.
            Number a, b;
            // With True as -1 and False as 0, True orders below False. Setting the integers is
            // enough, as both Numbers keep the class Int.
            a.integer = left.ToBoolean() ? -1 : 0;
            b.integer = right.ToBoolean() ? -1 : 0;
            return CompareNumbers(a, b);
        }
    }
    // Empty equals 0 here and True equals -1. A text that is no number raises, so testing "abc"
    // against 5 is an error and not simply false.
    return CompareNumbers(ToNumber(left), ToNumber(right));
}

bool VarEquals(const Variant& left, const Variant& right) {
    // Fast path: two Integers.
    if (left.Kind() == VarKind::Integer && right.Kind() == VarKind::Integer) {
        return left.IntegerValue() == right.IntegerValue();
    }
    if (left.IsNull() || right.IsNull()) return left.IsNull() && right.IsNull();
    // Objects are equal by identity. Deciding it here lets different objects yield false instead
    // of the error VarCompare would raise.
    if (left.IsDispatch() && right.IsDispatch()) return left.Dispatch() == right.Dispatch();
    return VarCompare(left, right) == VarRelation::Equal;
}

bool VarNotEquals(const Variant& left, const Variant& right) {
    // Defined as the negation of VarEquals, so NaN is unequal to everything, itself included.
    return !VarEquals(left, right);
}

bool VarLess(const Variant& left, const Variant& right) {
    // Null has a place in the order, so Null is less than any number, negative ones too.
    return VarCompare(left, right) == VarRelation::Less;
}

bool VarLessOrEqual(const Variant& left, const Variant& right) {
    const VarRelation relation = VarCompare(left, right);
    // Both relations are named instead of negating VarGreater, because an Unordered result must
    // give false: NaN is neither below, equal to nor above a number.
    return relation == VarRelation::Less || relation == VarRelation::Equal;
}

bool VarGreater(const Variant& left, const Variant& right) {
    return VarCompare(left, right) == VarRelation::Greater;
}

bool VarGreaterOrEqual(const Variant& left, const Variant& right) {
    const VarRelation relation = VarCompare(left, right);
    return relation == VarRelation::Greater || relation == VarRelation::Equal;
}

}  // namespace kolvane
