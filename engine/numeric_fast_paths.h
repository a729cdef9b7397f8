// The number shortcuts beyond Integers: + - * and / on Integer, Int64 and Double operands,
// computed without the general Variant operation and giving the kinds it gives (see the rules
// at the top of variant_operations.h):
// - two integers give an Integer while both are Integers and the result fits 32 bits, else an
//   Int64; a result beyond 64 bits is left to the general operation (it widens to Double);
// - any Double operand gives a Double, the integer operand taken as a double;
// - "/" gives a Double; a zero divisor is left to the general operation (it raises).
// Every other kind (Null, strings, dates, Currency, ...) answers false: the general operation
// decides.
#pragma once

#include <cstdint>

#include "engine/variant.h"

namespace kolvane {

enum class NumericOperation : std::uint8_t { Add, Subtract, Multiply };

// Whether [kind] is one of the kinds the shortcuts take.
[[gnu::always_inline]] inline bool IsFastNumberKind(VarKind kind) {
    return kind == VarKind::Integer || kind == VarKind::Int64 || kind == VarKind::Double;
}

// A value of a fast number kind as a double, as the general operation converts it.
[[gnu::always_inline]] inline double FastNumberAsDouble(const Variant& value) {
    return value.Kind() == VarKind::Double ? value.FloatValue()
                                           : static_cast<double>(value.IntegerValue());
}

// Fast path: [left] op [right] into [result] for Integer, Int64 and Double operands; false when
// the general operation must decide.
[[gnu::always_inline]] inline bool NumericResult(NumericOperation op, const Variant& left,
                                                 const Variant& right, Variant& result) {
    const VarKind leftKind = left.Kind();
    const VarKind rightKind = right.Kind();
    if (!IsFastNumberKind(leftKind) || !IsFastNumberKind(rightKind)) return false;
    if (leftKind != VarKind::Double && rightKind != VarKind::Double) {
        const std::int64_t a = left.IntegerValue();
        const std::int64_t b = right.IntegerValue();
        std::int64_t value = 0;
        bool overflow = false;
        switch (op) {
            case NumericOperation::Add:
                overflow = __builtin_add_overflow(a, b, &value);
                break;
            case NumericOperation::Subtract:
                overflow = __builtin_sub_overflow(a, b, &value);
                break;
            case NumericOperation::Multiply:
                overflow = __builtin_mul_overflow(a, b, &value);
                break;
        }
        if (overflow) return false;
        if (leftKind == VarKind::Integer && rightKind == VarKind::Integer &&
            value >= INT32_MIN && value <= INT32_MAX) {
            result = Variant::FromInteger(static_cast<std::int32_t>(value));
        } else {
            result = Variant::FromInt64(value);
        }
        return true;
    }
    const double a = FastNumberAsDouble(left);
    const double b = FastNumberAsDouble(right);
    switch (op) {
        case NumericOperation::Add:
            result = Variant::FromDouble(a + b);
            break;
        case NumericOperation::Subtract:
            result = Variant::FromDouble(a - b);
            break;
        case NumericOperation::Multiply:
            result = Variant::FromDouble(a * b);
            break;
    }
    return true;
}

// Fast path: [left] / [right] into [result] for Integer, Int64 and Double operands and a divisor
// other than zero; false when the general operation must decide.
[[gnu::always_inline]] inline bool NumericQuotient(const Variant& left, const Variant& right,
                                                   Variant& result) {
    if (!IsFastNumberKind(left.Kind()) || !IsFastNumberKind(right.Kind())) return false;
    const double divisor = FastNumberAsDouble(right);
    if (divisor == 0) return false;
    result = Variant::FromDouble(FastNumberAsDouble(left) / divisor);
    return true;
}

}  // namespace kolvane
