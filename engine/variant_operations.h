// The operators of the script languages on Variant values: arithmetic, logic, shifts and
// comparisons, as expression nodes evaluate them.
//
// Rules, in order:
// - Null in any arithmetic, logical or shift operand makes the result Null. Null = Null is true;
//   Null equals nothing else and orders below every other value.
// - "+" with two strings joins them: two narrow Strings in the same code page stay narrow in
//   that code page, every other pair gives a UnicodeString. Empty joined with a string is "".
// - Otherwise strings take part as numbers: a text in integer form (decimal, or hex after "$" or
//   "0x") counts as an integer, any other number as a Double; a text that is no number raises
//   "Could not convert variant of type (UnicodeString) into type (Double)" (String for narrow
//   text). Against a Boolean a string is read as a Boolean ("True", "False" or a number).
// - Boolean counts as -1 (true) or 0; Empty as 0.
// - Integer results: operands whose kinds are at most 32 bits (ShortInt ... Integer, Boolean,
//   Empty, texts in integer form that fit) give an Integer; a result that does not fit 32 bits
//   widens to Int64. Any Int64 or LongWord operand gives an Int64. A result that does not fit
//   64 bits widens to Double.
// - Any Single, Double or Currency operand gives a Double. A Date plus or minus a number gives a
//   Date; a Date minus a Date gives a Double (the days between).
// - "/" always gives a Double. "div" and "mod" convert both operands to integers (floats round
//   half to even); "mod" takes the sign of the dividend. A zero divisor raises "Division by
//   zero" (class EDivByZero for div and mod, EZeroDivide for "/").
// - "and", "or", "xor", "not": logical for Booleans, bitwise on integers otherwise.
// - "shl", "shr": on 32 bits for Integer-sized operands (count taken modulo 32), on 64 bits when
//   the left operand is Int64 or LongWord (modulo 64); "shr" shifts in zeros.
// - Comparisons: two strings compare ordinally by UTF-16 code unit (two narrow Strings in the
//   same code page by their bytes); numbers numerically; a string against a number after
//   converting the string as above. NaN is unordered: only "<>" is true.
// - Arrays and Dispatch values in arithmetic or ordering raise "Invalid variant operation";
//   two Dispatch values are equal when they are the same object.
//
// Scalar operands are handled without allocating.
#pragma once

#include "engine/variant.h"

namespace kolvane {

// Arithmetic: "+", "-", "*", "/", "div", "mod".
Variant VarAdd(const Variant& left, const Variant& right);
Variant VarSubtract(const Variant& left, const Variant& right);
Variant VarMultiply(const Variant& left, const Variant& right);
Variant VarDivide(const Variant& left, const Variant& right);
Variant VarIntDivide(const Variant& left, const Variant& right);
Variant VarModulus(const Variant& left, const Variant& right);

// target := target + right, growing a string that nothing else shares in place.
void VarAddInPlace(Variant& target, const Variant& right);

// Logic and bits: "and", "or", "xor", "shl", "shr", "not"; unary minus.
Variant VarAnd(const Variant& left, const Variant& right);
Variant VarOr(const Variant& left, const Variant& right);
Variant VarXor(const Variant& left, const Variant& right);
Variant VarShiftLeft(const Variant& left, const Variant& right);
Variant VarShiftRight(const Variant& left, const Variant& right);
Variant VarNot(const Variant& value);
Variant VarNegate(const Variant& value);

// How two values relate; Unordered when a NaN takes part.
enum class VarRelation { Less, Equal, Greater, Unordered };

// Compares two values by the rules above.
VarRelation VarCompare(const Variant& left, const Variant& right);

// The six comparisons.
bool VarEquals(const Variant& left, const Variant& right);
bool VarNotEquals(const Variant& left, const Variant& right);
bool VarLess(const Variant& left, const Variant& right);
bool VarLessOrEqual(const Variant& left, const Variant& right);
bool VarGreater(const Variant& left, const Variant& right);
bool VarGreaterOrEqual(const Variant& left, const Variant& right);

}  // namespace kolvane
