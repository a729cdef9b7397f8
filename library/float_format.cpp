// FormatFloat patterns, FloatToStr, StrToFloat and the decimal-digit helpers behind them and
// behind Format's float directives. See float_format.h for the pattern language.
#include "library/float_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/format_settings.h"
#include "engine/messages.h"
#include "engine/variant.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane {

namespace {

namespace fs = format_settings;

// Significant digits kept from a double before any rounding to the pattern.
constexpr int kSignificantDigits = 18;

// Fixed notation stops at this decimal exponent; larger values use the general format.
constexpr int kMaxFixedExponent = 18;

std::u16string AsciiText(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

[[noreturn]] void RaiseInvalidFloat(std::u16string_view text) {
    RaiseConvertError(kInvalidFloatValue, text);
}

// The integer digits of [number] (empty below 1), after rounding.
std::string IntegerDigits(const DecimalDigits& number) {
    if (number.exponent <= 0) return {};
    std::string out = number.digits.substr(
        0, std::min(number.digits.size(), static_cast<std::size_t>(number.exponent)));
    out.append(static_cast<std::size_t>(number.exponent) - out.size(), '0');
    return out;
}

// [count] decimal digits of [number], zeros where it has none.
std::string DecimalPlaces(const DecimalDigits& number, int count) {
    std::string out;
    for (int place = 0; place < count; ++place) {
        const int index = number.exponent + place;
        out += index >= 0 && index < static_cast<int>(number.digits.size())
                   ? number.digits[static_cast<std::size_t>(index)]
                   : '0';
    }
    return out;
}

// Appends [digits] to [out] with thousand separators every three digits from the right.
void AppendGrouped(std::u16string& out, std::string_view digits) {
    for (std::size_t i = 0; i < digits.size(); ++i) {
        out += static_cast<char16_t>(digits[i]);
        const std::size_t left = digits.size() - 1 - i;
        if (left > 0 && left % 3 == 0) out += fs::kThousandSeparator;
    }
}

// --- FormatFloat patterns --------------------------------------------------------------------

// Splits a pattern at the ";" outside quotes into at most three sections.
std::vector<std::u16string_view> SplitSections(std::u16string_view format) {
    std::vector<std::u16string_view> sections;
    std::size_t start = 0;
    char16_t quote = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char16_t c = format[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            sections.push_back(format.substr(start, i - start));
            start = i + 1;
            if (sections.size() == 3) return sections;
        }
    }
    sections.push_back(format.substr(start));
    return sections;
}

// What a section asks for: its placeholders, separators and exponent.
struct SectionShape {
    int integerPlaces = 0;     // "0" and "#" before the decimal point
    int minIntegerDigits = 0;  // from the leftmost "0" before the point to the point
    int decimalPlaces = 0;     // "0" and "#" after the point
    int minDecimals = 0;       // up to the rightmost "0" after the point
    bool thousands = false;
    bool scientific = false;
    int exponentDigits = 0;
};

// Whether an exponent starts at [i]: "E" or "e" followed by "+" or "-".
bool IsExponentAt(std::u16string_view section, std::size_t i) {
    return (section[i] == u'E' || section[i] == u'e') && i + 1 < section.size() &&
           (section[i + 1] == u'+' || section[i + 1] == u'-');
}

SectionShape AnalyseSection(std::u16string_view section) {
    SectionShape shape;
    bool afterPoint = false;
    int firstZero = -1;
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char16_t c = section[i];
        if (c == u'\'' || c == u'"') {
            const auto end = section.find(c, i + 1);
            i = end == std::u16string_view::npos ? section.size() : end;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                ++shape.decimalPlaces;
                if (c == u'0') shape.minDecimals = shape.decimalPlaces;
            } else {
                if (c == u'0' && firstZero < 0) firstZero = shape.integerPlaces;
                ++shape.integerPlaces;
            }
        } else if (c == u'.') {
            afterPoint = true;
        } else if (c == u',') {
            shape.thousands = true;
        } else if (IsExponentAt(section, i)) {
            shape.scientific = true;
            i += 2;
            while (i < section.size() && section[i] == u'0') ++shape.exponentDigits, ++i;
            shape.exponentDigits = std::min(shape.exponentDigits, 4);
            break;  // Placeholders after the exponent are copied as text.
        }
    }
    if (firstZero >= 0) shape.minIntegerDigits = shape.integerPlaces - firstZero;
    return shape;
}

// The digits a section shows for one value.
struct SectionDigits {
    std::string integer;   // integer digits, padded to the least count
    std::string decimals;  // decimal digits, trailing zeros cut down to the least count
    int exponent = 0;      // the exponent shown (scientific)
    bool negative = false;
    bool zero = true;  // the value rounds to zero
};

SectionDigits DigitsForSection(double value, const SectionShape& shape) {
    SectionDigits out;
    DecimalDigits number = ToDecimalDigits(value);
    if (shape.scientific) {
        const int count = std::max(1, shape.integerPlaces + shape.decimalPlaces);
        RoundDecimalDigits(number, count);
        if (!number.digits.empty()) {
            std::string all = number.digits;
            all.append(static_cast<std::size_t>(count) - all.size(), '0');
            out.integer = all.substr(0, static_cast<std::size_t>(shape.integerPlaces));
            out.decimals = all.substr(static_cast<std::size_t>(shape.integerPlaces),
                                      static_cast<std::size_t>(shape.decimalPlaces));
            out.exponent = number.exponent - shape.integerPlaces;
        } else {
            out.decimals.assign(static_cast<std::size_t>(shape.decimalPlaces), '0');
        }
    } else {
        RoundDecimalDigits(number, number.exponent + shape.decimalPlaces);
        out.integer = IntegerDigits(number);
        out.decimals = DecimalPlaces(number, shape.decimalPlaces);
    }
    out.negative = number.negative;
    out.zero = number.digits.empty();
    if (static_cast<int>(out.integer.size()) < shape.minIntegerDigits) {
        out.integer.insert(0, static_cast<std::size_t>(shape.minIntegerDigits) - out.integer.size(),
                           '0');
    }
    while (static_cast<int>(out.decimals.size()) > shape.minDecimals &&
           out.decimals.back() == '0') {
        out.decimals.pop_back();
    }
    return out;
}

// Writes one section with [digits] in place of its placeholders.
std::u16string RenderSection(std::u16string_view section, const SectionShape& shape,
                             const SectionDigits& digits, bool minus) {
    std::u16string out;
    const bool hasPlaceholders = shape.integerPlaces + shape.decimalPlaces > 0;
    if (minus && hasPlaceholders) out += u'-';
    const bool group = shape.thousands && !shape.scientific;
    const int integerLength = static_cast<int>(digits.integer.size());
    int integerPlace = 0;
    int decimalPlace = 0;
    bool afterPoint = false;

    // Emits the integer digits belonging to integer placeholder [place]: the extra leading
    // digits go with the first placeholder.
    auto emitIntegerDigits = [&](int from, int to) {
        for (int i = std::max(from, 0); i < to; ++i) {
            out += static_cast<char16_t>(digits.integer[static_cast<std::size_t>(i)]);
            const int left = integerLength - 1 - i;
            if (group && left > 0 && left % 3 == 0) out += fs::kThousandSeparator;
        }
    };
    const int spare = integerLength - shape.integerPlaces;  // digits beyond the placeholders

    for (std::size_t i = 0; i < section.size(); ++i) {
        const char16_t c = section[i];
        if (c == u'\'' || c == u'"') {
            const auto end = section.find(c, i + 1);
            const std::size_t stop = end == std::u16string_view::npos ? section.size() : end;
            out.append(section.substr(i + 1, stop - i - 1));
            i = stop;
        } else if (c == u'0' || c == u'#') {
            if (!afterPoint) {
                const int index = spare + integerPlace;
                emitIntegerDigits(integerPlace == 0 ? 0 : index, index + 1);
                ++integerPlace;
            } else {
                if (decimalPlace < static_cast<int>(digits.decimals.size())) {
                    out += static_cast<char16_t>(
                        digits.decimals[static_cast<std::size_t>(decimalPlace)]);
                }
                ++decimalPlace;
            }
        } else if (c == u'.') {
            if (afterPoint) continue;
            afterPoint = true;
            if (shape.integerPlaces == 0) emitIntegerDigits(0, integerLength);
            if (!digits.decimals.empty()) out += fs::kDecimalSeparator;
        } else if (c == u',') {
            continue;
        } else if (IsExponentAt(section, i)) {
            out += c;
            const bool alwaysSign = section[i + 1] == u'+';
            i += 2;
            while (i < section.size() && section[i] == u'0') ++i;
            --i;
            if (digits.exponent < 0) {
                out += u'-';
            } else if (alwaysSign) {
                out += u'+';
            }
            std::string exponent = std::to_string(std::abs(digits.exponent));
            if (static_cast<int>(exponent.size()) < shape.exponentDigits) {
                exponent.insert(0, static_cast<std::size_t>(shape.exponentDigits) - exponent.size(),
                                '0');
            }
            out += AsciiText(exponent);
            // Later placeholders are plain text.
            for (++i; i < section.size(); ++i) {
                const char16_t rest = section[i];
                if (rest == u'\'' || rest == u'"') {
                    const auto end = section.find(rest, i + 1);
                    const std::size_t stop =
                        end == std::u16string_view::npos ? section.size() : end;
                    out.append(section.substr(i + 1, stop - i - 1));
                    i = stop;
                } else {
                    out += rest;
                }
            }
            break;
        } else {
            out += c;
        }
    }
    return out;
}

// For the range check of StrToFloat: the decimal exponent of a checked number text's first
// non-zero digit (the value is about 10^result), or a very small number for 0.
long DecimalMagnitude(const std::string& ascii) {
    std::size_t i = 0;
    if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-')) ++i;
    long position = 0;  // digits before the point, counted from the first non-zero digit
    bool seenNonZero = false;
    bool afterPoint = false;
    long leadingZerosAfterPoint = 0;
    for (; i < ascii.size() && ascii[i] != 'e' && ascii[i] != 'E'; ++i) {
        if (ascii[i] == '.') {
            afterPoint = true;
        } else if (ascii[i] != '0' || seenNonZero) {
            seenNonZero = true;
            if (!afterPoint) ++position;
        } else if (afterPoint) {
            ++leadingZerosAfterPoint;
        }
    }
    if (!seenNonZero) return -100000;
    long exponent = 0;
    if (i < ascii.size()) exponent = std::strtol(ascii.c_str() + i + 1, nullptr, 10);
    exponent = std::clamp(exponent, -1000000000L, 1000000000L);  // no overflow below
    return (position > 0 ? position : -leadingZerosAfterPoint) + exponent;
}

}  // namespace

// --- Decimal digits ----------------------------------------------------------------------

DecimalDigits ToDecimalDigits(double value) {
    DecimalDigits number;
    if (value == 0) return number;
    // 18 significant digits, correctly rounded, as d.ddd...e±x. to_chars ignores the C locale,
    // which a GUI toolkit may have switched to one with a decimal comma.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer) - 1, value,
                                      std::chars_format::scientific, kSignificantDigits - 1);
    *result.ptr = '\0';
    const char* p = buffer;
    if (*p == '-') number.negative = true, ++p;
    for (; *p != 'e'; ++p) {
        if (*p != '.') number.digits += *p;
    }
    number.exponent = std::atoi(p + 1) + 1;
    while (!number.digits.empty() && number.digits.back() == '0') number.digits.pop_back();
    return number;
}

void RoundDecimalDigits(DecimalDigits& number, int count) {
    if (count >= static_cast<int>(number.digits.size())) return;
    const bool up = count >= 0 && number.digits[static_cast<std::size_t>(count)] >= '5';
    number.digits.resize(static_cast<std::size_t>(std::max(count, 0)));
    if (up) {
        while (!number.digits.empty() && number.digits.back() == '9') number.digits.pop_back();
        if (number.digits.empty()) {
            // Every kept digit was 9 (or none was kept): 0.999 becomes 1.0, one place more
            // before the point.
            number.digits = "1";
            ++number.exponent;
        } else {
            ++number.digits.back();
        }
    }
    while (!number.digits.empty() && number.digits.back() == '0') number.digits.pop_back();
    if (number.digits.empty()) {
        number.negative = false;
        number.exponent = 0;
    }
}

std::u16string FixedMagnitude(double value, int decimals, bool thousands, bool& negative) {
    decimals = std::clamp(decimals, 0, kSignificantDigits);
    DecimalDigits number = ToDecimalDigits(value);
    if (number.exponent > kMaxFixedExponent) {
        negative = number.negative;
        return AsciiText(FormatFloatGeneral(std::fabs(value), kSignificantDigits - 1));
    }
    RoundDecimalDigits(number, number.exponent + decimals);
    negative = number.negative;
    std::string integer = IntegerDigits(number);
    if (integer.empty()) integer = "0";
    std::u16string out;
    if (thousands) {
        AppendGrouped(out, integer);
    } else {
        out = AsciiText(integer);
    }
    if (decimals > 0) {
        out += fs::kDecimalSeparator;
        out += AsciiText(DecimalPlaces(number, decimals));
    }
    return out;
}

std::u16string ExponentText(double value, int precision, int exponentDigits) {
    precision = std::clamp(precision, 1, kSignificantDigits);
    DecimalDigits number = ToDecimalDigits(value);
    RoundDecimalDigits(number, precision);
    std::string digits = number.digits;
    digits.append(static_cast<std::size_t>(precision) - digits.size(), '0');
    const int exponent = number.digits.empty() ? 0 : number.exponent - 1;
    std::string out = number.negative ? "-" : "";
    out += digits[0];
    if (precision > 1) out += "." + digits.substr(1);
    out += exponent < 0 ? "E-" : "E+";
    std::string exponentText = std::to_string(std::abs(exponent));
    if (static_cast<int>(exponentText.size()) < exponentDigits) {
        exponentText.insert(0, static_cast<std::size_t>(exponentDigits) - exponentText.size(), '0');
    }
    return AsciiText(out + exponentText);
}

std::u16string NonFiniteText(double value) {
    if (std::isnan(value)) return u"NAN";
    if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
    return {};
}

// --- FormatFloat, FloatToStr -------------------------------------------------------------

std::u16string FormatFloat(std::u16string_view format, double value) {
    if (!std::isfinite(value)) return NonFiniteText(value);
    if (format.empty()) return FloatToStr(value);
    const std::vector<std::u16string_view> sections = SplitSections(format);
    auto usable = [&](std::size_t index) {
        return index < sections.size() && !sections[index].empty();
    };

    std::size_t index = 0;
    if (value < 0 && usable(1)) index = 1;
    if (value == 0 && usable(2)) index = 2;
    SectionShape shape = AnalyseSection(sections[index]);
    if (!shape.scientific && ToDecimalDigits(value).exponent > kMaxFixedExponent) {
        return FloatToStr(value);
    }
    SectionDigits digits = DigitsForSection(value, shape);
    if (digits.zero && value != 0 && usable(2)) {
        index = 2;
        shape = AnalyseSection(sections[index]);
        digits = DigitsForSection(0, shape);
    }
    // The negative section shows its own sign; the positive one used for a negative value
    // gets a minus sign in front.
    const bool minus = index == 0 && digits.negative;
    return RenderSection(sections[index], shape, digits, minus);
}

std::u16string FloatToStr(double value) {
    return AsciiText(FormatFloatGeneral(value, 15));
}

// --- StrToFloat ----------------------------------------------------------------------------

bool TryStrToFloat(std::u16string_view text, double& value) {
    while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
    while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
    // Check the form and copy it as ASCII: sign, digits, point, digits, exponent.
    std::string ascii;
    std::size_t i = 0;
    auto digitsAt = [&]() {
        std::size_t count = 0;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            ascii += static_cast<char>(text[i]);
            ++i, ++count;
        }
        return count;
    };
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-') ascii += '-';
        ++i;
    }
    std::size_t mantissaDigits = digitsAt();
    if (i < text.size() && text[i] == fs::kDecimalSeparator) {
        ascii += '.';
        ++i;
        mantissaDigits += digitsAt();
    }
    if (mantissaDigits == 0) return false;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ascii += 'e';
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
            ascii += static_cast<char>(text[i]);
            ++i;
        }
        if (digitsAt() == 0) return false;
    }
    if (i != text.size()) return false;

    // from_chars does not take a leading "+"; the sign is in [ascii] only when negative.
    double result = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), result);
    if (error == std::errc::result_out_of_range) {
        if (DecimalMagnitude(ascii) > 0) return false;  // beyond the range of a double
        result = !ascii.empty() && ascii[0] == '-' ? -0.0 : 0.0;
    } else if (error != std::errc() || end != ascii.data() + ascii.size()) {
        return false;
    }
    value = result;
    return true;
}

double StrToFloat(std::u16string_view text) {
    double value = 0;
    if (!TryStrToFloat(text, value)) RaiseInvalidFloat(text);
    return value;
}

}  // namespace kolvane
