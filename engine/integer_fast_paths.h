// The Integer shortcuts of the arithmetic operators, in one place for every path that computes
// them without the general Variant operation: the operators themselves, the expression nodes
// over stored operands, the compound assignments and the counter steps.
//
// Each takes two values of the Integer kind (32-bit; passed as they are read from a Variant)
// and gives the result when it is an Integer again. When it answers false the general
// operation decides: it widens to Int64, or raises for a division by zero.
#pragma once

#include <cstdint>

namespace kolvane {

// Fast path: [a] + [b] when the sum stays an Integer.
inline bool AddIntegers(std::int64_t a, std::int64_t b, std::int32_t& result) {
    return !__builtin_add_overflow(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b),
                                   &result);
}

// Fast path: [a] - [b] when the difference stays an Integer.
inline bool SubtractIntegers(std::int64_t a, std::int64_t b, std::int32_t& result) {
    return !__builtin_sub_overflow(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b),
                                   &result);
}

// Fast path: [a] * [b] when the product stays an Integer.
inline bool MultiplyIntegers(std::int64_t a, std::int64_t b, std::int32_t& result) {
    return !__builtin_mul_overflow(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b),
                                   &result);
}

// Fast path: [a] mod [b] with a divisor other than 0 (an error) and -1 (INT32_MIN mod -1 traps
// the division; the general operation answers 0).
inline bool ModulusIntegers(std::int64_t a, std::int64_t b, std::int32_t& result) {
    if (b == 0 || b == -1) return false;
    result = static_cast<std::int32_t>(a) % static_cast<std::int32_t>(b);
    return true;
}

}  // namespace kolvane
