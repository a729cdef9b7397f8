// Format: directives, argument kinds, indexes and "*", and its two errors. Integer, hex and
// fixed-point output is cross-checked against python3's printf-style formatting.
#include "library/format_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include "tests/util/run_tool.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane {
namespace {

using Args = std::vector<FormatArg>;

// Takes and returns UTF-8 so the tables below can hold plain literals, "¥" and "窄" included.
// Whatever Format throws passes straight through, which the Errors test depends on.
std::string FormatUtf8(std::string_view format, const Args& args) {
    return TextToUtf8(Format(Utf8ToText(format), args));
}

struct FormatCase {
    const char* format;
    Args args;
    const char* expected;
};

// Precision changes meaning with the directive. It is a minimum digit count for "%d", not counting
// the sign (-42 under "%.4d" gives "-0042"), a maximum length for "%s" and the number of decimals
// for "%f". For "%u" and "%x" the argument kind sets the size: -1 gives 4294967295 from
// FromInteger but 18446744073709551615 from FromInt64.
TEST(FormatText, Directives) {
    // In the "*" rows each star uses up an argument before the value does: "%-*.*f" takes 6 as
    // width, 1 as precision, then 2.25, giving "2.3" and three blanks. A negative star width is
    // not a left-align flag as in C's printf; -4 leaves "[7]" unpadded.
    const std::vector<FormatCase> cases = {
        {"%s-%d", {FormatArg::FromText(u"ab"), FormatArg::FromInteger(7)}, "ab-7"},
        {"100%%", {}, "100%"},
        {"[%5s|%-5s]", {FormatArg::FromText(u"ab"), FormatArg::FromText(u"cd")}, "[   ab|cd   ]"},
        {"%.2s", {FormatArg::FromText(u"abcdef")}, "ab"},
        {"%.4d|%5.3d", {FormatArg::FromInteger(-42), FormatArg::FromInteger(7)}, "-0042|  007"},
        {"%d", {FormatArg::FromInt64(5000000000)}, "5000000000"},
        {"%d", {FormatArg::FromInt64(INT64_MIN)}, "-9223372036854775808"},
        {"%u %u",
         {FormatArg::FromInteger(-1), FormatArg::FromInt64(-1)},
         "4294967295 18446744073709551615"},
        {"%x %X %.4x",
         {FormatArg::FromInteger(255), FormatArg::FromInteger(-1), FormatArg::FromInteger(10)},
         "FF FFFFFFFF 000A"},
        {"%x", {FormatArg::FromInt64(-1)}, "FFFFFFFFFFFFFFFF"},
        {"%p", {FormatArg::FromInteger(0x1234)}, "00001234"},
        // Scientific: precision is the digit count; exponent sign and at least 3 digits.
        {"%e", {FormatArg::FromFloat(1234.5678901234)}, "1.23456789012340E+003"},
        {"%.3e|%.2e|%.1e",
         {FormatArg::FromFloat(-0.000123456), FormatArg::FromFloat(0), FormatArg::FromFloat(0)},
         "-1.23E-004|0.0E+000|0E+000"},
        {"%.2e", {FormatArg::FromFloat(9.999)}, "1.0E+001"},
        {"%f|%.0f|%.1f",
         {FormatArg::FromFloat(2.5), FormatArg::FromFloat(2.5), FormatArg::FromFloat(0.25)},
         "2.50|3|0.3"},
        // A value that rounds to zero loses its sign.
        {"%.2f", {FormatArg::FromFloat(-0.004)}, "0.00"},
        {"%g|%g|%g|%.3g",
         {FormatArg::FromFloat(0.1), FormatArg::FromFloat(1e20), FormatArg::FromFloat(1.5e-5),
          FormatArg::FromFloat(1234.5)},
         "0.1|1E20|1.5E-5|1.23E3"},
        {"%n|%.0n|%n",
         {FormatArg::FromFloat(1234567.891), FormatArg::FromFloat(-999.5),
          FormatArg::FromFloat(12)},
         "1,234,567.89|-1,000|12.00"},
        {"%m|%m|%.0m",
         {FormatArg::FromFloat(1234), FormatArg::FromFloat(-1234), FormatArg::FromFloat(5.5)},
         "¥1,234.00|¥-1,234.00|¥6"},
        {"%f %e", {FormatArg::FromFloat(NAN), FormatArg::FromFloat(-INFINITY)}, "NAN -INF"},
        // Argument index: later directives continue after it.
        {"%1:s %0:s %s", {FormatArg::FromText(u"a"), FormatArg::FromText(u"b")}, "b a b"},
        // "*" takes width and precision from the arguments.
        {"[%*d|%-*.*f]",
         {FormatArg::FromInteger(4), FormatArg::FromInteger(7), FormatArg::FromInteger(6),
          FormatArg::FromInteger(1), FormatArg::FromFloat(2.25)},
         "[   7|2.3   ]"},
        {"[%*d]", {FormatArg::FromInteger(-4), FormatArg::FromInteger(7)}, "[7]"},
        // Narrow text (already decoded by the caller) and Variants.
        {"%s%s",
         {FormatArg::FromNarrow(u"窄"), FormatArg::FromVariant(Variant::FromInteger(3))},
         "窄3"},
        {"%d|%5.1f|%x",
         {FormatArg::FromVariant(Variant::FromText(u"12")),
          FormatArg::FromVariant(Variant::FromInteger(2)),
          FormatArg::FromVariant(Variant::FromInt64(-1))},
         "12|  2.0|FFFFFFFFFFFFFFFF"},
        {"%d", {FormatArg::FromVariant(Variant())}, "0"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(FormatUtf8(c.format, c.args), c.expected) << c.format;
    }
}

// Holds only the message, because the loop expects the same error class for every row.
struct ErrorCase {
    const char* format;
    Args args;
    const char* message;
};

// The first message covers a wrong argument kind, an unknown letter, a directive cut off by the
// end of the text and an oversized width; the second covers running out of arguments. Both quote
// the whole format, not just the failing directive, as the "x%sy" row shows. In the last row "*"
// consumes the 3 as width, so nothing is left for "d". Plain text is refused by "%d", although a
// Variant holding "12" is accepted in Directives.
TEST(FormatText, Errors) {
    const std::vector<ErrorCase> cases = {
        {"%d", {FormatArg::FromFloat(1.5)}, "Format '%d' invalid or incompatible with argument"},
        {"%f", {FormatArg::FromInteger(1)}, "Format '%f' invalid or incompatible with argument"},
        {"%s", {FormatArg::FromInteger(1)}, "Format '%s' invalid or incompatible with argument"},
        {"x%sy",
         {FormatArg::FromBoolean(true)},
         "Format 'x%sy' invalid or incompatible with argument"},
        {"%d", {FormatArg::FromText(u"1")}, "Format '%d' invalid or incompatible with argument"},
        {"%k", {FormatArg::FromInteger(1)}, "Format '%k' invalid or incompatible with argument"},
        {"abc%", {}, "Format 'abc%' invalid or incompatible with argument"},
        {"%5", {FormatArg::FromInteger(1)}, "Format '%5' invalid or incompatible with argument"},
        {"%*d",
         {FormatArg::FromFloat(2), FormatArg::FromInteger(1)},
         "Format '%*d' invalid or incompatible with argument"},
        {"%99999999d",
         {FormatArg::FromInteger(1)},
         "Format '%99999999d' invalid or incompatible with argument"},
        {"%s %s", {FormatArg::FromText(u"a")}, "No argument for format '%s %s'"},
        {"%2:d", {FormatArg::FromInteger(1)}, "No argument for format '%2:d'"},
        {"%*d", {FormatArg::FromInteger(3)}, "No argument for format '%*d'"},
    };
    for (const ErrorCase& c : cases) {
        try {
            FormatUtf8(c.format, c.args);
            // Reached only when Format returned normally. The failure is non-fatal, so the
            // remaining rows still run.
            ADD_FAILURE() << "no error for " << c.format;
        } catch (const Error& error) {
            EXPECT_EQ(error.ClassName(), "EConvertError") << c.format;
            EXPECT_EQ(error.Message(), c.message);
        }
    }
    // A Variant that does not convert raises the Variant's own error.
    Args nullArg = {FormatArg::FromVariant(Variant::Null())};
    // Null differs from the empty Variant(), which "%d" formats as "0" in Directives.
    EXPECT_THROW(FormatUtf8("%s", nullArg), Error);
}

// Integer, hexadecimal and fixed-point directives against python3's "%" operator, on values
// that are not exact halves (where python rounds to even and Format away from zero).
TEST(FormatText, MatchesPython) {
    struct Item {
        std::string format;
        FormatArg arg;
        std::string python;  // the same format as a python expression
    };
    std::vector<Item> items;
    // A fixed seed makes each run produce the same items, so a mismatch can be reproduced. Adding
    // or reordering calls to next() changes the values that follow.
    std::uint64_t seed = 12345;
    // Linear congruential generator that relies on unsigned wraparound at 2^64. The shift drops
    // the low bits, which repeat with short periods, and leaves a value from 0 to 2^31 - 1.
    auto next = [&]() {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 33;
    };
    for (int i = 0; i < 60; ++i) {
        // next() stays below 2^31, so the cast keeps its value, and the subtraction gives -2^30 to
        // 2^30 - 1 without overflow.
        const auto integer = static_cast<std::int32_t>(next()) - (1 << 30);
        const int width = static_cast<int>(next() % 14);
        const int precision = static_cast<int>(next() % 6);
        const std::string left = next() % 2 == 0 ? "-" : "";
        // Builds for example "-8.3". A width of 0 gives "0.3", where python reads the 0 as a flag
        // with no width; neither reading pads the field.
        const std::string size = left + std::to_string(width) + "." + std::to_string(precision);
        items.push_back({"%" + size + "d", FormatArg::FromInteger(integer),
                         "'%" + size + "d' % " + std::to_string(integer)});
        // Kept non-negative because python writes negative hex with a minus sign, while Format
        // writes the two's complement digits.
        const std::uint32_t positive = static_cast<std::uint32_t>(next());
        // Python gets "X" because Format writes upper-case digits even for "%x".
        items.push_back({"%" + size + "x", FormatArg::FromInt64(positive),
                         "'%" + size + "X' % " + std::to_string(positive)});
        // Dividing by 7 tends to keep values off exact halves; the power of two, up to 2^19,
        // varies the magnitude.
        const double real = (static_cast<double>(integer) / 7.0) / (1 << (next() % 20));
        char literal[64];
        // 17 significant digits are enough to restore the same double, so python formats exactly
        // the value that Format receives.
        std::snprintf(literal, sizeof(literal), "%.17g", real);
        items.push_back(
            {"%" + size + "f", FormatArg::FromFloat(real), "'%" + size + "f' % " + literal});
    }
    // One script prints all items, so python starts once, and output lines pair with items purely
    // by order.
    std::ostringstream script;
    for (const Item& item : items) script << "print(" << item.python << ")\n";
    const std::string scriptPath = testing::WriteTempFile("format_check.py", script.str());
    std::istringstream expected(testing::RunTool("python3 " + scriptPath));
    for (const Item& item : items) {
        std::string line;
        // Stops the test if python failed or printed too few lines. getline removes the newline
        // but keeps trailing blanks, which left-aligned fields need for the comparison.
        ASSERT_TRUE(std::getline(expected, line));
        // python's "%.0d" and "%.3x" pad like C; ours must agree.
        EXPECT_EQ(FormatUtf8(item.format, {item.arg}), line) << item.python;
    }
}

}  // namespace
}  // namespace kolvane
