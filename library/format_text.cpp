// Format: the directive parser and the conversions of each directive. See format_text.h for
// the directive language and which argument kinds each directive takes.
#include "library/format_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/messages.h"
#include "library/float_format.h"
#include "engine/format_settings.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane {

// Fills a format string's directives from typed arguments. Each factory here tags a FormatArg with
// its kind and sets the one field that belongs to that kind. Formatter then goes through the
// string once: Run copies literal text, Directive reads the index, width and precision and pads,
// and Convert makes the text. Convert gets its value through IntegerArg, FloatArg or TextArg,
// which check the kind against the directive. All of them advance the same text position and
// argument index, so the order of the reads decides which argument lands where.
FormatArg FormatArg::FromInteger(std::int32_t value) {
    FormatArg arg;
    arg.kind = Kind::Integer;
    arg.integer = value;
    return arg;
}

// Shares the integer field with FromInteger; only the kind tells them apart. It matters for
// negative values: -1 under "%x" gives FFFFFFFF as Integer but FFFFFFFFFFFFFFFF as Int64.
FormatArg FormatArg::FromInt64(std::int64_t value) {
    FormatArg arg;
    arg.kind = Kind::Int64;
    arg.integer = value;
    return arg;
}

FormatArg FormatArg::FromFloat(double value) {
    FormatArg arg;
    arg.kind = Kind::Float;
    arg.real = value;
    return arg;
}

FormatArg FormatArg::FromBoolean(bool value) {
    FormatArg arg;
    arg.kind = Kind::Boolean;
    arg.boolean = value;
    return arg;
}

FormatArg FormatArg::FromText(std::u16string value) {
    FormatArg arg;
    arg.kind = Kind::Text;
    arg.text = std::move(value);
    return arg;
}

FormatArg FormatArg::FromNarrow(std::u16string value) {
    FormatArg arg;
    arg.kind = Kind::Narrow;
    arg.text = std::move(value);
    return arg;
}

// The variant is stored unconverted. Conversion waits until a directive asks for a number or text,
// so its errors come out of Format, not from here.
FormatArg FormatArg::FromVariant(Variant value) {
    FormatArg arg;
    arg.kind = Kind::Variant;
    arg.variant = std::move(value);
    return arg;
}

namespace {

namespace fs = format_settings;

// Widths and precisions above this are refused as an invalid format: padding to them would
// only exhaust memory.
constexpr int kMaxWidth = 1000000;

// Default precisions of the float directives.
constexpr int kDefaultSignificantDigits = 15;
// Used by f and n; m takes its default from the format settings instead.
constexpr int kDefaultDecimals = 2;
// Exponent digits of "%e".
constexpr int kExponentDigits = 3;

// Widens char by char without decoding, so it is right only for ASCII input such as digits, signs
// and exponent letters.
std::u16string AsciiText(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// An integer argument for d, u, x and p: its value and whether it is 64 bits wide (which
// decides how u, x and p show a negative value).
struct IntegerValue {
    std::int64_t value = 0;
    bool wide = false;
};

// Formats one format string; keeps the position in it and in the arguments.
class Formatter {
  public:
    Formatter(std::u16string_view format, std::span<const FormatArg> args)
        : format_(format), args_(args) {}

    // Moves the result out at the end, so a Formatter serves for one run only.
    std::u16string Run() {
        while (position_ < format_.size()) {
            const char16_t c = format_[position_++];
            if (c != u'%') {
                out_ += c;
                continue;
            }
            // A lone "%" as the last character is an error, not literal text.
            if (AtEnd()) RaiseInvalid();
            if (format_[position_] == u'%') {
                out_ += u'%';
                ++position_;
                continue;
            }
            Directive();
        }
        return std::move(out_);
    }

  private:
    [[noreturn]] void RaiseWith(const char* pattern) const { RaiseConvertError(pattern, format_); }
    [[noreturn]] void RaiseInvalid() const { RaiseWith(kInvalidFormatMessage); }

    bool AtEnd() const { return position_ >= format_.size(); }

    // Checks the index at the moment of use. An explicit index past the end is therefore accepted
    // while parsing and raises the missing-argument error here.
    const FormatArg& NextArg() {
        if (argIndex_ >= args_.size()) RaiseWith(kArgumentMissingMessage);
        return args_[argIndex_++];
    }

    // Reads a number or "*" (the next argument, an Integer); false when neither is there.
    bool ReadNumber(int& value) {
        if (AtEnd()) RaiseInvalid();
        if (format_[position_] == u'*') {
            ++position_;
            const FormatArg& arg = NextArg();
            if (arg.kind != FormatArg::Kind::Integer) RaiseInvalid();
            // Compared while still 64 bits wide, before the cast to int. Negative values pass, and
            // each caller decides what they mean.
            if (arg.integer > kMaxWidth) RaiseInvalid();
            value = static_cast<int>(arg.integer);
            return true;
        }
        if (format_[position_] < u'0' || format_[position_] > u'9') return false;
        std::int64_t number = 0;
        while (!AtEnd() && format_[position_] >= u'0' && format_[position_] <= u'9') {
            number = number * 10 + (format_[position_++] - u'0');
            // Checking after every digit keeps the sum small, so a long run of digits raises an
            // error before it could overflow.
            if (number > kMaxWidth) RaiseInvalid();
        }
        value = static_cast<int>(number);
        return true;
    }

    // Parses one directive after its "%" and appends its text.
    void Directive() {
        // The first number is ambiguous until the next character is seen: in "%2:d" it is an
        // index, in "%2d" a width.
        int first = 0;
        bool haveFirst = ReadNumber(first);
        if (haveFirst && !AtEnd() && format_[position_] == u':') {
            ++position_;
            // Only "*" can deliver a negative number here, since a literal "-" is not read as part
            // of a number.
            if (first < 0) RaiseInvalid();
            // Moves the shared argument index, so "%1:d %d" takes arguments 1 and 2, and "%0:s
            // %0:s" shows the same one twice.
            argIndex_ = static_cast<std::size_t>(first);
            haveFirst = false;
        }
        bool leftJustify = false;
        int width = 0;
        if (haveFirst) {
            width = first;
        } else {
            if (!AtEnd() && format_[position_] == u'-') {
                leftJustify = true;
                ++position_;
            }
            ReadNumber(width);
        }
        int precision = -1;
        if (!AtEnd() && format_[position_] == u'.') {
            ++position_;
            // A point with no number after it means precision 0, so "%.f" shows no decimals.
            // Without a point the value stays -1, which the conversions take as "use the default".
            precision = 0;
            ReadNumber(precision);
        }
        if (AtEnd()) RaiseInvalid();
        const char16_t type = format_[position_++];
        // Runs after width and precision are read, so their "*" arguments come before the value:
        // "%*.*f" with 8, 2 and 3.14159 gives "3.14" behind four spaces.
        std::u16string text = Convert(type, precision);
        // A negative width from "*" pads nothing.
        if (width > static_cast<int>(text.size())) {
            const std::u16string pad(static_cast<std::size_t>(width) - text.size(), u' ');
            text = leftJustify ? text + pad : pad + text;
        }
        out_ += text;
    }

    IntegerValue IntegerArg() {
        const FormatArg& arg = NextArg();
        switch (arg.kind) {
            case FormatArg::Kind::Integer:
                return {arg.integer, false};
            case FormatArg::Kind::Int64:
                return {arg.integer, true};
            case FormatArg::Kind::Variant: {
                const std::int64_t value = arg.variant.ToInt64();
                // A variant of another kind counts as 64 bits only when its value does not fit in
                // 32, so a small negative one still shows as a 32-bit pattern.
                const bool wide = arg.variant.Kind() == VarKind::Int64 ||
                                  value < std::numeric_limits<std::int32_t>::min() ||
                                  value > std::numeric_limits<std::int32_t>::max();
                return {value, wide};
            }
            default:
                RaiseInvalid();
        }
    }

    // Integer arguments are not widened to float: "%f" with an Integer raises the invalid-format
    // error.
    double FloatArg() {
        const FormatArg& arg = NextArg();
        if (arg.kind == FormatArg::Kind::Float) return arg.real;
        if (arg.kind == FormatArg::Kind::Variant) return arg.variant.ToDouble();
        RaiseInvalid();
    }

    // Returns a copy, so cutting it to the precision leaves the caller's argument untouched.
    std::u16string TextArg() {
        const FormatArg& arg = NextArg();
        if (arg.kind == FormatArg::Kind::Text || arg.kind == FormatArg::Kind::Narrow) {
            return arg.text;
        }
        if (arg.kind == FormatArg::Kind::Variant) return arg.variant.ToText();
        RaiseInvalid();
    }

    // The value as unsigned: a negative 32-bit value as its 32-bit pattern.
    static std::uint64_t Unsigned(const IntegerValue& number) {
        // The cast to 32 bits must come before widening: -1 becomes 4294967295 rather than
        // 18446744073709551615.
        if (!number.wide) return static_cast<std::uint32_t>(number.value);
        return static_cast<std::uint64_t>(number.value);
    }

    static std::u16string ZeroPad(std::string digits, int precision) {
        // Compared as signed, so the -1 of an absent precision adds nothing.
        if (precision > static_cast<int>(digits.size())) {
            digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
        }
        return AsciiText(digits);
    }

    static std::string Hex(std::uint64_t value) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        std::string out;
        // The loop body runs at least once, so zero gives "0" and not an empty text.
        do {
            out.insert(out.begin(), kDigits[value % 16]);
            value /= 16;
        } while (value != 0);
        return out;
    }

    std::u16string Convert(char16_t type, int precision) {
        switch (type) {
            case u'd':
            case u'D': {
                const IntegerValue number = IntegerArg();
                const bool negative = number.value < 0;
                // Negating in unsigned arithmetic keeps the lowest 64-bit value valid: its
                // magnitude 9223372036854775808 does not fit in a signed 64-bit integer.
                const std::uint64_t magnitude = negative
                                                    ? 0 - static_cast<std::uint64_t>(number.value)
                                                    : static_cast<std::uint64_t>(number.value);
                // Zeros are added before the sign, so "%.5d" with -42 gives "-00042".
                std::u16string digits = ZeroPad(std::to_string(magnitude), precision);
                return negative ? u"-" + digits : digits;
            }
            case u'u':
            case u'U':
                return ZeroPad(std::to_string(Unsigned(IntegerArg())), precision);
            case u'x':
            case u'X':
                return ZeroPad(Hex(Unsigned(IntegerArg())), precision);
            case u'p':
            case u'P':
                // The precision written in the directive is ignored; 8 is a minimum, and wider
                // values keep all their digits.
                return ZeroPad(Hex(Unsigned(IntegerArg())), 8);
            case u's':
            case u'S': {
                std::u16string text = TextArg();
                // Counts char16_t units, and a precision beyond the text's length leaves it whole.
                if (precision >= 0 && static_cast<std::size_t>(precision) < text.size()) {
                    text.resize(static_cast<std::size_t>(precision));
                }
                return text;
            }
            case u'e':
            case u'E':
            case u'f':
            case u'F':
            case u'g':
            case u'G':
            case u'n':
            case u'N':
            case u'm':
            case u'M':
                return FloatDirective(type, FloatArg(), precision);
            default:
                RaiseInvalid();
        }
    }

    static std::u16string FloatDirective(char16_t type, double value, int precision) {
        // Must come first, because the number formatters below accept finite values only.
        // Directive still pads the result to the width.
        if (!std::isfinite(value)) return NonFiniteText(value);
        bool negative = false;
        switch (type) {
            case u'e':
            case u'E':
                return ExponentText(value, precision < 0 ? kDefaultSignificantDigits : precision,
                                    kExponentDigits);
            case u'g':
            case u'G':
                return AsciiText(FormatFloatGeneral(
                    value, precision < 0 ? kDefaultSignificantDigits : precision));
            case u'f':
            case u'F':
            case u'n':
            case u'N': {
                const bool thousands = type == u'n' || type == u'N';
                // The text carries no sign; negative is set from the rounded value, so -0.001 with
                // two decimals shows "0.00" without a minus.
                std::u16string text = FixedMagnitude(
                    value, precision < 0 ? kDefaultDecimals : precision, thousands, negative);
                return negative ? u"-" + text : text;
            }
            // Convert passes only float letters, so m and M are all that reach this branch.
            default: {  // m
                std::u16string text = FixedMagnitude(
                    value, precision < 0 ? fs::kCurrencyDecimals : precision, true, negative);
                std::u16string out(fs::kCurrencyString);
                if (negative) out += u'-';
                return out + text;
            }
        }
    }

    // Views of the caller's string and arguments, which must outlive the Formatter.
    std::u16string_view format_;
    std::span<const FormatArg> args_;
    std::size_t position_ = 0;
    std::size_t argIndex_ = 0;
    std::u16string out_;
};

}  // namespace

// A new Formatter per call starts at the first character and argument, so nothing carries over
// between calls.
std::u16string Format(std::u16string_view format, std::span<const FormatArg> args) {
    return Formatter(format, args).Run();
}

}  // namespace kolvane
