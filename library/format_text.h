// Format: fills a format string's directives from a list of typed arguments, as the script
// function Format does with its array.
//
// A directive is "%" [index ":"] ["-"] [width] ["." precision] type, where index, width and
// precision are decimal numbers or "*" (taken from the next argument, which must be an
// Integer). "%%" is a percent sign. Arguments are used in order; an index (counted from 0)
// moves to that argument, and the directives after it continue from there. Width pads with
// spaces on the left, or on the right after "-".
//
//   d  a signed integer; precision: the least number of digits (zero-padded after the sign)
//   u  an unsigned integer (a negative Integer as 32 bits, a negative Int64 as 64 bits)
//   x  hexadecimal in upper case (negative values as for u); precision as for d
//   e  scientific "-d.ddd…E+ddd": precision the number of digits (default 15), the exponent
//      a sign and at least 3 digits
//   f  fixed with precision decimals (default 2)
//   g  the shorter of fixed and scientific with precision significant digits (default 15),
//      trailing zeros removed, as FloatToStr writes them ("1E20", "1.5E-5")
//   n  as f, with thousand separators
//   m  currency: "¥1,234.00", negative "¥-1,234.00", precision decimals (default 2)
//   p  an object handle or other integer as at least 8 upper-case hexadecimal digits
//   s  text; precision cuts it to that many characters
// Float directives round half away from zero; NaN and infinities print "NAN", "INF", "-INF".
//
// Which argument kinds a directive takes:
//   d u x p   Integer, Int64, Variant (converted to an integer)
//   e f g n m Float, Variant (converted to a float)
//   s         Text, Narrow, Variant (converted to text)
// Boolean fits no directive. A directive with an argument it does not take, an unknown type
// letter or a format that ends inside a directive raises EConvertError
// "Format 'FORMAT' invalid or incompatible with argument"; a directive after the last argument
// raises EConvertError "No argument for format 'FORMAT'". Variant conversions raise their own
// errors (a Null for "%s", a text that is no number for "%d").
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/variant.h"

namespace kolvane {

// One argument of Format, with the kind it was passed as.
struct FormatArg {
    enum class Kind { Integer, Int64, Float, Boolean, Text, Narrow, Variant };

    Kind kind = Kind::Integer;
    std::int64_t integer = 0;  // Integer (32-bit range), Int64
    double real = 0;           // Float
    bool boolean = false;      // Boolean
    std::u16string text;       // Text, Narrow (already decoded and cut by the caller)
    Variant variant;           // Variant

    static FormatArg FromInteger(std::int32_t value);
    static FormatArg FromInt64(std::int64_t value);
    static FormatArg FromFloat(double value);
    static FormatArg FromBoolean(bool value);
    static FormatArg FromText(std::u16string value);
    static FormatArg FromNarrow(std::u16string value);
    static FormatArg FromVariant(Variant value);
};

// Formats [format] with [args] (see above).
std::u16string Format(std::u16string_view format, std::span<const FormatArg> args);

}  // namespace kolvane
