// Numbers to text and back with the library's fixed locale: FormatFloat patterns, the general
// format of FloatToStr, StrToFloat, and the decimal-digit helpers that Format shares.
//
// Rounding to a number of decimals is half away from zero, done on the decimal digits of the
// value (18 significant digits, correctly rounded from the binary value), so 0.125 shows as
// 0.13 with two decimals while 2.675 (really 2.67499999...) shows as 2.67.
//
// FormatFloat patterns, one to three sections separated by ";" (positive; negative; zero):
//   0      a digit, always shown (a leading or trailing zero when the value has none there)
//   #      a digit when there is one
//   .      the decimal point (the first one; later ones are ignored)
//   ,      thousand separators in the integer part (wherever it stands)
//   E+ E-  scientific notation (also e+ e-); the "0"s that follow give the least number of
//          exponent digits (up to 4); "+" always shows the exponent's sign, "-" only a minus
//   '..' ".."  literal text; any other character is copied as it is
// The section for negative values shows no minus sign of its own; when it is missing or empty
// the positive section is used with a leading "-". A value that rounds to zero uses the zero
// section when there is a non-empty one, and never shows a minus sign. An empty pattern gives
// the general format (FloatToStr). Values of 1E18 and more in fixed notation give the general
// format as well; NaN and infinities give "NAN", "INF", "-INF".
#pragma once

#include <string>
#include <string_view>

namespace kolvane {

// Formats [value] with a FormatFloat pattern (see above).
std::u16string FormatFloat(std::u16string_view format, double value);

// [value] in the general format with 15 significant digits ("0.1", "1E20", "1.5E-5").
std::u16string FloatToStr(double value);

// Reads a float: optional blanks around it, an optional sign, digits with an optional decimal
// point and an optional exponent ("E" or "e", optional sign, digits). Raises EConvertError
// "'TEXT' is not a valid floating point value" for anything else or a value beyond the range of
// a double; values too small for a double read as 0.
double StrToFloat(std::u16string_view text);

// Like StrToFloat, but answers false instead of raising.
bool TryStrToFloat(std::u16string_view text, double& value);

// --- Decimal digits, shared with Format --------------------------------------------------

// A finite value as decimal digits: value = ±0.DIGITS × 10^exponent. [digits] has no leading or
// trailing zeros and is empty for zero (then negative is false and exponent 0).
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// The value's 18 significant digits, correctly rounded. [value] must be finite.
DecimalDigits ToDecimalDigits(double value);

// Keeps the first [count] significant digits (count may be 0 or negative), rounding half away
// from zero; a result of zero drops the sign.
void RoundDecimalDigits(DecimalDigits& number, int count);

// The magnitude of [value] in fixed notation with [decimals] decimals (0 to 18) and, when
// [thousands], separators in the integer part ("1,234.50"). [negative] tells whether a minus
// sign belongs in front (false when the value rounds to zero). Values of 1E18 and more give
// the general format with 18 digits; [value] must be finite.
std::u16string FixedMagnitude(double value, int decimals, bool thousands, bool& negative);

// [value] in scientific notation with [precision] significant digits (1 to 18) and an exponent
// of a sign and at least [exponentDigits] digits: "-1.2345E+003". [value] must be finite.
std::u16string ExponentText(double value, int precision, int exponentDigits);

// NaN and infinities as text ("NAN", "INF", "-INF"); empty for a finite value.
std::u16string NonFiniteText(double value);

}  // namespace kolvane
