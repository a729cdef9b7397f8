// FormatFloat patterns, FloatToStr and StrToFloat, and the half-away-from-zero rounding they
// share with Format.
#include "library/float_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "util/charset.h"
#include "util/error.h"

namespace kolvane {
namespace {

std::string Pattern(std::string_view format, double value) {
    return TextToUtf8(FormatFloat(Utf8ToText(format), value));
}

TEST(FloatFormat, Patterns) {
    struct Case {
        const char* format;
        double value;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"#,##0.00", 1234.5, "1,234.50"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"#,##0.00", 0.5, "0.50"},
        {"#.##", 0.5, ".5"},
        {"0.##", 1, "1"},
        {"0.0#", 1.25, "1.25"},
        {"000", 7, "007"},
        {"#", 0, ""},
        {"0", 2.5, "3"},  // half away from zero
        {"0", -2.5, "-3"},
        {"0.00", 0.125, "0.13"},
        {"0.00", 2.675, "2.67"},  // the double is just below 2.675
        {"0.00", 0.995, "0.99"},  // likewise below the half
        {"0.0", 9.96, "10.0"},
        {"0", -0.4, "0"},            // rounds to zero: no minus sign
        {"00-00", 12345, "123-45"},  // extra digits go with the first placeholder
        {"#,##0", 1234567, "1,234,567"},
        {"\"$\"#,##0.00", 5, "$5.00"},
        {"0 'items'", 3, "3 items"},
        {"'#'0", 4, "#4"},
        {".00", 1.5, "1.50"},
        // Scientific notation.
        {"0.00E+00", 1234.5, "1.23E+03"},
        {"0.00E+00", 0.000123, "1.23E-04"},
        {"0.00E-00", 1234.5, "1.23E03"},
        {"0.00e-0", 0.0123, "1.23e-2"},
        {"00.0E+0", 1234.5, "12.3E+2"},
        {"0.00E+00", 0, "0.00E+00"},
        {"0.00E+00", -9.999, "-1.00E+01"},
        {"0.###E+000", 1500, "1.5E+003"},
        // Sections: positive; negative; zero.
        {"0.0;(0.0)", -3.25, "(3.3)"},
        {"0.0;(0.0)", 3.25, "3.3"},
        {"0.0;(0.0);'zero'", 0, "zero"},
        {"0.0;(0.0);'zero'", -0.01, "zero"},  // rounds to zero: the zero section
        {"0.0;;'zero'", -2, "-2.0"},          // empty negative section: the positive one
        {"0.0;'neg'", 0, "0.0"},
        {"'a;b'0", 1, "a;b1"},  // ";" inside quotes does not split
        // Empty pattern, huge values and non-finite values.
        {"", 1.0 / 3.0, "0.333333333333333"},
        {"0.00", 1e20, "1E20"},
        {"0.00", NAN, "NAN"},
        {"0.00", -INFINITY, "-INF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pattern(c.format, c.value), c.expected) << c.format << " " << c.value;
    }
}

TEST(FloatFormat, FloatToStrGeneral) {
    struct Case {
        double value;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {0.1 + 0.2, "0.3"}, {1e15, "1E15"},     {123456789012345.0, "123456789012345"},
        {1.5e-5, "1.5E-5"}, {0.0001, "0.0001"}, {-2.5, "-2.5"},
        {0, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(TextToUtf8(FloatToStr(c.value)), c.expected);
}

TEST(FloatFormat, StrToFloat) {
    struct Case {
        const char16_t* text;
        double expected;
    };
    const std::vector<Case> good = {
        {u"1.5", 1.5},  {u"  -2.25 ", -2.25}, {u"+3", 3}, {u".5", 0.5},   {u"5.", 5},
        {u"1e3", 1000}, {u"1.5E-2", 0.015},   {u"-0", 0}, {u"1e-400", 0}, {u"00012", 12},
    };
    for (const Case& c : good) {
        EXPECT_EQ(StrToFloat(c.text), c.expected) << TextToUtf8(c.text);
        double value = -1;
        EXPECT_TRUE(TryStrToFloat(c.text, value));
        EXPECT_EQ(value, c.expected);
    }
    const std::vector<const char16_t*> bad = {
        u"",    u" ",   u"abc", u"1,5",  u"1.2.3", u"e5",    u"1e",
        u"1e+", u"--1", u"$10", u"0x10", u"INF",   u"1e400", u"1e99999999999999999999",
        u"1 2", u".",   u"+"};
    for (const char16_t* text : bad) {
        double value = 7;
        EXPECT_FALSE(TryStrToFloat(text, value)) << TextToUtf8(text);
        EXPECT_EQ(value, 7);
    }
    try {
        StrToFloat(u"12abc");
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.ClassName(), "EConvertError");
        EXPECT_EQ(error.Message(), "'12abc' is not a valid floating point value");
    }
}

// Rounding on the decimal digits: ties go away from zero, carries run through the nines, and a
// result of zero drops the sign.
TEST(FloatFormat, RoundDecimalDigits) {
    struct Case {
        double value;
        int count;  // significant digits kept
        const char* digits;
        int exponent;
        bool negative;
    };
    const std::vector<Case> cases = {
        {0.125, 2, "13", 0, false},  {-0.125, 2, "13", 0, true},
        {9.995, 3, "999", 1, false},  // the double is 9.99499999...
        {999.5, 3, "1", 4, false},   {0.6, 0, "1", 1, false},
        {-0.4, 0, "", 0, false},     {123, -1, "", 0, false},
        {0.05, 0, "1", 0, false},
    };
    for (const Case& c : cases) {
        DecimalDigits number = ToDecimalDigits(c.value);
        RoundDecimalDigits(number, c.count);
        EXPECT_EQ(number.digits, c.digits) << c.value;
        EXPECT_EQ(number.exponent, c.exponent) << c.value;
        EXPECT_EQ(number.negative, c.negative) << c.value;
    }
}

}  // namespace
}  // namespace kolvane
