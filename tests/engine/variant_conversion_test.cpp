// Variant conversions: every target kind, the error classes and messages with kind names,
// overflow, rounding half to even, the fixed float/currency/date formats and number parsing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/variant.h"
#include "util/error.h"

namespace kolvane {
namespace {

// Runs [body] and checks that it raises [className] with exactly [message].
template <typename Body>
void ExpectError(Body body, const std::string& className, const std::string& message) {
    try {
        body();
        // Reached when the body returns normally. An exception of another type is not caught here
        // and goes on to the test framework, which fails the test.
        ADD_FAILURE() << "no error, expected " << className << ": " << message;
    } catch (const Error& error) {
        EXPECT_EQ(error.ClassName(), className);
        EXPECT_EQ(error.Message(), message);
    }
}

// Comparing in UTF-8 makes a failed check print readable text instead of code units.
std::string Utf8(const std::u16string& text) {
    return TextToUtf8(text);
}

TEST(VariantLayout, SixteenBytesAndKindCodes) {
    // Checked while compiling, so a change of size stops the build before a test can run.
    static_assert(sizeof(Variant) == 16);
    // A default-constructed value is Empty, code 0, and not Null, code 1. The difference matters
    // below: Empty converts to 0, False or an empty text, while Null raises an error for those
    // targets.
    EXPECT_EQ(Variant().VarType(), 0);
    EXPECT_EQ(Variant::Null().VarType(), 1);
    EXPECT_EQ(Variant::FromSmallInt(1).VarType(), 2);
    EXPECT_EQ(Variant::FromInteger(1).VarType(), 3);
    EXPECT_EQ(Variant::FromSingle(1).VarType(), 4);
    EXPECT_EQ(Variant::FromDouble(1).VarType(), 5);
    EXPECT_EQ(Variant::FromCurrencyCount(1).VarType(), 6);
    EXPECT_EQ(Variant::FromDate(1).VarType(), 7);
    EXPECT_EQ(Variant::FromBoolean(true).VarType(), 11);
    EXPECT_EQ(Variant::FromShortInt(1).VarType(), 16);
    EXPECT_EQ(Variant::FromByte(1).VarType(), 17);
    EXPECT_EQ(Variant::FromWord(1).VarType(), 18);
    EXPECT_EQ(Variant::FromLongWord(1).VarType(), 19);
    EXPECT_EQ(Variant::FromInt64(1).VarType(), 20);
    EXPECT_EQ(Variant::FromNarrow("a").VarType(), 256);
    EXPECT_EQ(Variant::FromText(u"a").VarType(), 258);
    const ArrayBound bound{0, 1};
    // An array's code is 0x2000 plus the code of its element kind. Without a kind the elements are
    // Variants, 12, and with Integer the sum is 0x2000 + 3.
    EXPECT_EQ(Variant::MakeArray({&bound, 1}).VarType(), 0x2000 + 12);
    EXPECT_EQ(Variant::MakeArray({&bound, 1}, VarKind::Integer).VarType(), 0x2003);
}

TEST(VariantNames, KindNamesAsMessagesWriteThem) {
    const std::pair<std::uint16_t, const char*> cases[] = {{0, "Empty"},
                                                           {1, "Null"},
                                                           {2, "Smallint"},
                                                           {3, "Integer"},
                                                           {4, "Single"},
                                                           {5, "Double"},
                                                           {6, "Currency"},
                                                           {7, "Date"},
                                                           {8, "OleStr"},
                                                           {9, "Dispatch"},
                                                           {10, "Error"},
                                                           {11, "Boolean"},
                                                           {12, "Variant"},
                                                           {13, "Unknown"},
                                                           {14, "Decimal"},
                                                           {16, "ShortInt"},
                                                           {17, "Byte"},
                                                           {18, "Word"},
                                                           {19, "LongWord"},
                                                           {20, "Int64"},
                                                           {256, "String"},
                                                           {258, "UnicodeString"},
                                                           {0x200C, "Array Variant"},
                                                           {0x2003, "Array Integer"},
                                                           {99, "Unknown"}};
    // An array code is named by "Array" and its element's name. Names do not lead back to a code:
    // 99, which has no kind, reads "Unknown" just as 13 does. The error messages checked in the
    // tests below are built with these spellings, so "Smallint" and "ShortInt" differ in case on
    // purpose of the table.
    for (const auto& [code, name] : cases) EXPECT_EQ(VarTypeName(code), name) << code;
}

TEST(VariantToInteger, RoundsHalfToEvenAndChecksRange) {
    const std::pair<double, std::int32_t> rounding[] = {{2.5, 2},
                                                        {3.5, 4},
                                                        {-2.5, -2},
                                                        {-3.5, -4},
                                                        {0.5, 0},
                                                        {1.5, 2},
                                                        {2.4999, 2},
                                                        {2.6, 3},
                                                        {-0.5, 0},
                                                        {2147483647.4, 2147483647},
                                                        {-2147483648.0, INT32_MIN}};
    // A half goes to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. The range is judged after
    // rounding: 2147483647.4 rounds down to the largest Integer and passes, while 2147483647.5
    // further below rounds up to 2147483648 and overflows.
    for (const auto& [value, expected] : rounding) {
        EXPECT_EQ(Variant::FromDouble(value).ToInteger(), expected) << value;
    }
    // True counts as -1 in arithmetic, not 1.
    EXPECT_EQ(Variant::FromBoolean(true).ToInteger(), -1);
    EXPECT_EQ(Variant::FromBoolean(false).ToInteger(), 0);
    EXPECT_EQ(Variant().ToInteger(), 0);
    // Currency holds a count of ten-thousandths, so 25000 stands for 2.5 and is rounded by the
    // same half-to-even rule.
    EXPECT_EQ(Variant::FromCurrencyCount(25000).ToInteger(), 2);    // 2.5
    EXPECT_EQ(Variant::FromCurrencyCount(35000).ToInteger(), 4);    // 3.5
    EXPECT_EQ(Variant::FromCurrencyCount(-15001).ToInteger(), -2);  // -1.5001
    EXPECT_EQ(Variant::FromText(u" 42 ").ToInteger(), 42);
    // The sign comes before the hex prefix: $10 is 16, then negated.
    EXPECT_EQ(Variant::FromText(u"-$10").ToInteger(), -16);
    EXPECT_EQ(Variant::FromText(u"0x7fffFFFF").ToInteger(), INT32_MAX);
    // Text with a fraction is accepted for an integer target and rounded as a Double would be.
    EXPECT_EQ(Variant::FromText(u"2.5").ToInteger(), 2);
    EXPECT_EQ(Variant::FromNarrow("+17").ToInteger(), 17);

    ExpectError([] { Variant::FromDouble(2147483647.5).ToInteger(); }, "EVariantOverflowError",
                "Overflow while converting variant of type (Double) into type (Integer)");
    ExpectError([] { Variant::FromInt64(5000000000).ToInteger(); }, "EVariantOverflowError",
                "Overflow while converting variant of type (Int64) into type (Integer)");
    // Text that reads as a number but does not fit is an overflow. Text that is no number at all,
    // like "12a" below, is a type cast error.
    ExpectError([] { Variant::FromText(u"5000000000").ToInteger(); }, "EVariantOverflowError",
                "Overflow while converting variant of type (UnicodeString) into type (Integer)");
    // NaN has no place in the integer range and is reported as an overflow, not as a cast error.
    ExpectError([] { Variant::FromDouble(std::nan("")).ToInteger(); }, "EVariantOverflowError",
                "Overflow while converting variant of type (Double) into type (Integer)");
    ExpectError([] { Variant::FromText(u"12a").ToInteger(); }, "EVariantTypeCastError",
                "Could not convert variant of type (UnicodeString) into type (Integer)");
    // Empty text is not zero, unlike an Empty value. The message names the source kind, here
    // String for narrow text instead of UnicodeString.
    ExpectError([] { Variant::FromNarrow("").ToInteger(); }, "EVariantTypeCastError",
                "Could not convert variant of type (String) into type (Integer)");
    ExpectError([] { Variant::Null().ToInteger(); }, "EVariantTypeCastError",
                "Could not convert variant of type (Null) into type (Integer)");
}

TEST(VariantToInt64, WideValuesAndLimits) {
    EXPECT_EQ(Variant::FromText(u"5000000000").ToInt64(), 5000000000);
    // The magnitude 9223372036854775808 is one more than the largest Int64, so the sign has to be
    // taken into account before the range is checked.
    EXPECT_EQ(Variant::FromText(u"-9223372036854775808").ToInt64(), INT64_MIN);
    // Sixteen hex digits fill all 64 bits, and the pattern is taken as two's complement, which
    // makes all ones -1.
    EXPECT_EQ(Variant::FromText(u"$FFFFFFFFFFFFFFFF").ToInt64(), -1);
    EXPECT_EQ(Variant::FromDouble(1e18).ToInt64(), 1000000000000000000);
    // LongWord is unsigned. Read as a signed 32-bit number the same bits would come out as
    // -294967296.
    EXPECT_EQ(Variant::FromLongWord(4000000000u).ToInt64(), 4000000000);
    // The largest Int64 is about 9.22e18, so 9.3e18 lies just outside.
    ExpectError([] { Variant::FromDouble(9.3e18).ToInt64(); }, "EVariantOverflowError",
                "Overflow while converting variant of type (Double) into type (Int64)");
    ExpectError([] { Variant::FromText(u"1e30").ToInt64(); }, "EVariantOverflowError",
                "Overflow while converting variant of type (UnicodeString) into type (Int64)");
}

TEST(VariantToDouble, NumbersBooleansAndText) {
    EXPECT_EQ(Variant::FromInteger(-7).ToDouble(), -7.0);
    EXPECT_EQ(Variant::FromBoolean(true).ToDouble(), -1.0);
    // The comparison is exact, so 12345 ten-thousandths must give the very double that the literal
    // 1.2345 denotes.
    EXPECT_EQ(Variant::FromCurrencyCount(12345).ToDouble(), 1.2345);
    // 0.5 is exact in both single and double precision, so widening leaves it unchanged; 0.1f
    // would not equal 0.1 here.
    EXPECT_EQ(Variant::FromSingle(0.5f).ToDouble(), 0.5);
    EXPECT_EQ(Variant().ToDouble(), 0.0);
    const std::pair<const char16_t*, double> texts[] = {
        {u"3.5", 3.5},       {u" -0.25\t", -0.25}, {u"1e3", 1000.0},
        {u"1.5E-5", 1.5e-5}, {u".5", 0.5},         {u"5.", 5.0},
        {u"+2", 2.0},        {u"$10", 16.0},       {u"99999999999999999999", 1e20}};
    // Digits may be missing on one side of the point, as in ".5" and "5.". Blanks and tabs around
    // the number are ignored, and hex text is accepted for a floating point target too.
    for (const auto& [text, expected] : texts) {
        EXPECT_EQ(Variant::FromText(text).ToDouble(), expected) << Utf8(text);
    }
    // A comma is no decimal point, a blank may not stand inside a number, and a prefix or an
    // exponent needs digits. The last entry is a full-width digit one, which is not taken for an
    // ASCII digit.
    for (const char16_t* bad :
         {u"", u"  ", u"1,5", u"abc", u"1e", u"--1", u"$", u"0x", u"1 2", u"\uFF11"}) {
        ExpectError([&] { Variant::FromText(bad).ToDouble(); }, "EVariantTypeCastError",
                    "Could not convert variant of type (UnicodeString) into type (Double)");
    }
    ExpectError([] { Variant::Null().ToDouble(); }, "EVariantTypeCastError",
                "Could not convert variant of type (Null) into type (Double)");
}

TEST(VariantToBoolean, NumbersWordsAndNull) {
    struct Case {
        Variant value;
        bool expected;
    } cases[] = {{Variant(), false},
                 {Variant::FromInteger(0), false},
                 {Variant::FromInteger(2), true},
                 {Variant::FromDouble(0.1), true},
                 {Variant::FromText(u"TRUE"), true},
                 {Variant::FromText(u"false"), false},
                 {Variant::FromNarrow("True"), true},
                 {Variant::FromText(u"0"), false},
                 {Variant::FromText(u"-1"), true},
                 {Variant::FromText(u"0.0"), false}};
    // Text is matched against the words True and False in any case, and otherwise read as a number
    // that is compared with zero. That is why "-1" is True and "0.0" is False. The Double 0.1 is
    // True as well, so it is not rounded to an integer first, which would give 0.
    for (const auto& c : cases) EXPECT_EQ(c.value.ToBoolean(), c.expected) << c.value.TypeName();
    // "yes" is neither of the two words nor a number.
    ExpectError([] { Variant::FromText(u"yes").ToBoolean(); }, "EVariantTypeCastError",
                "Could not convert variant of type (UnicodeString) into type (Boolean)");
    ExpectError([] { Variant::Null().ToBoolean(); }, "EVariantTypeCastError",
                "Could not convert variant of type (Null) into type (Boolean)");
}

TEST(VariantToText, EveryScalarKind) {
    struct Case {
        Variant value;
        const char16_t* expected;
    } cases[] = {{Variant(), u""},
                 {Variant::FromInteger(-42), u"-42"},
                 {Variant::FromInt64(INT64_MIN), u"-9223372036854775808"},
                 {Variant::FromByte(255), u"255"},
                 {Variant::FromLongWord(4294967295u), u"4294967295"},
                 {Variant::FromBoolean(true), u"True"},
                 {Variant::FromBoolean(false), u"False"},
                 {Variant::FromDouble(3.5), u"3.5"},
                 {Variant::FromSingle(0.1f), u"0.1"},
                 {Variant::FromCurrencyCount(15000), u"1.5"},
                 {Variant::FromDate(45000.5), u"2023-03-15 12:00:00"},
                 {Variant::FromText(u"中文"), u"中文"},
                 {Variant::FromNarrow("\xD6\xD0", kCodePageGbk), u"中"},
                 {Variant::FromNarrow("\xE4\xB8\xAD", kCodePageUtf8), u"中"}};
    // Widened to a double, 0.1f is about 0.100000001490116, so a Single must be written with fewer
    // digits than a Double to give "0.1". The last two rows hold the same character in different
    // bytes, each decoded by the code page it is tagged with.
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8(c.value.ToText()), Utf8(c.expected)) << c.value.TypeName();
    }
    ExpectError([] { Variant::Null().ToText(); }, "EVariantTypeCastError",
                "Could not convert variant of type (Null) into type (UnicodeString)");
    // ValueToText differs from ToText on Null, which gives an empty text here instead of an error.
    EXPECT_EQ(Variant::Null().ValueToText(), u"");
    EXPECT_EQ(Variant::FromInteger(7).ValueToText(), u"7");
    const ArrayBound bound{0, 0};
    ExpectError(
        [&] {
            Variant::MakeArray({&bound, 1}).ToText();
        },
        "EVariantTypeCastError",
        "Could not convert variant of type (Array Variant) into type (UnicodeString)");
}

TEST(VariantFormat, FloatsInGeneralFormat) {
    const std::pair<double, const char*> cases[] = {
        {0.1, "0.1"},
        {3.5, "3.5"},
        {-0.0, "0"},
        {0.0, "0"},
        {1e20, "1E20"},
        {1.5e-5, "1.5E-5"},
        {1e15, "1E15"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {-2.5, "-2.5"},
        {100.0, "100"},
        {-1.5e-300, "-1.5E-300"},
        {1.7976931348623157e308, "1.79769313486232E308"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {std::nan(""), "NAN"}};
    // Numbers are written with up to 15 significant digits and without trailing zeros, so 0.1 +
    // 0.2 gives "0.3". Fifteen digits before the point still fit, but 1e15 needs sixteen and
    // switches to an exponent. On the small side 0.0001 is written out and 0.00001 is not. The
    // exponent has neither a plus sign nor padding, and negative zero loses its sign.
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(FormatFloatGeneral(value), expected) << value;
    }
    // Cross-check: the 15 significant digits agree with C's own %.15g rounding.
    for (double value : {0.1, 2.0 / 3.0, 123.456, 9.87654321e-3, 31415926535.89793}) {
        // All five values have sizes that "%.15g" writes without an exponent, so the two texts can
        // be compared directly even though the exponent styles differ.
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%.15g", value);
        EXPECT_EQ(FormatFloatGeneral(value), buffer);
    }
    // Over values of every magnitude, ties included, each precision rounds to the number C's
    // "%.*e" rounds to ("E" where C writes "e", so both read back through strtod).
    std::uint64_t bits = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 20000; ++i) {
        // A xorshift step: starting from a fixed nonzero number it gives the same sequence in
        // every run, so a failure can be repeated.
        bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
        double value = 0;
        // Copying the raw bits, instead of converting the number, spreads the values over all
        // exponents, from very small to very large.
        std::memcpy(&value, &bits, sizeof value);
        // Eighths are exact in binary, so real ties occur: 20 / 8 = 2.5 at precision 1, or 98761 /
        // 8 = 12345.125 at precision 7. Random bit patterns would hardly ever hit one.
        if (i % 4 == 0) value = static_cast<double>(bits % 100000) / 8;  // exact ties: x.125
        // Some bit patterns are infinities or NaN. A NaN would fail the comparison below even when
        // both texts agree, because it does not equal itself.
        if (!std::isfinite(value)) continue;
        for (const int precision : {1, 2, 7, 15, 17}) {
            char buffer[64];
            // "%.*e" counts the digits after the point and writes one before it, so one less than
            // the precision gives the same number of significant digits.
            std::snprintf(buffer, sizeof(buffer), "%.*e", precision - 1, value);
            // ASSERT ends the test at the first mismatch; the loops make up to 100000 comparisons,
            // and a systematic error would otherwise flood the output.
            ASSERT_EQ(std::strtod(FormatFloatGeneral(value, precision).c_str(), nullptr),
                      std::strtod(buffer, nullptr))
                << buffer << " at precision " << precision;
        }
    }
}

TEST(VariantFormat, CurrencyAndDates) {
    const std::pair<std::int64_t, const char*> currency[] = {
        {0, "0"},           {15000, "1.5"},    {-1, "-0.0001"},
        {12340000, "1234"}, {12345, "1.2345"}, {INT64_MIN, "-922337203685477.5808"}};
    // The count is in ten-thousandths and trailing zeros are dropped, so 15000 gives "1.5" and
    // 12340000 gives "1234". The lowest Int64 has no positive counterpart, so its digits cannot be
    // had by simply negating it.
    for (const auto& [count, expected] : currency) EXPECT_EQ(FormatCurrency(count), expected);

    const std::pair<double, const char*> dates[] = {
        {0.0, "00:00:00"},
        {0.75, "18:00:00"},
        {1.0, "1899-12-31"},
        {2.0, "1900-01-01"},
        {25569.0, "1970-01-01"},
        {36526.0 + 1.0 / 86400 * 3661, "2000-01-01 01:01:01"},
        {45000.5, "2023-03-15 12:00:00"},
        {-1.25, "1899-12-29 06:00:00"},
        {2.0 + 0.999999999, "1900-01-02"},  // rounds up to the next midnight
        {2958465.0, "9999-12-31"},
        {2958466.0, "2958466"},           // beyond 9999-12-31: the number
        {-0.99999999999, "1899-12-31"}};  // 1899-12-30 23:59:59.99999... rounds to midnight
    // Dates count days from 1899-12-30. Day 0 is written as a time alone, and a whole day as a
    // date alone. For negative values the fraction still runs forward from midnight: -1.25 is day
    // -1, 1899-12-29, plus a quarter of a day, 06:00. In the sixth row 3661 seconds make one hour,
    // one minute and one second.
    for (const auto& [days, expected] : dates) EXPECT_EQ(FormatDateTime(days), expected) << days;

    // The exact comparisons hold because halves and quarters of a day have exact binary values.
    EXPECT_EQ(Variant::FromText(u"2023-03-15 12:00:00").ToDate(), 45000.5);
    EXPECT_EQ(Variant::FromText(u"1970-01-01").ToDate(), 25569.0);
    // A time without a date gives the bare fraction of a day, as if on day 0.
    EXPECT_EQ(Variant::FromText(u"18:00").ToDate(), 0.75);
    // The library's date parser: the 12-hour clock, blanks around separators, a line end.
    EXPECT_EQ(Variant::FromText(u"2023-03-15 6:00 PM").ToDate(), 45000.75);
    // The time is missing here, so the result is the whole day.
    EXPECT_EQ(Variant::FromText(u"2023 - 3 - 15\r\n").ToDate(), 45000.0);
    // A number is taken as a count of days without further change.
    EXPECT_EQ(Variant::FromInteger(3).ToDate(), 3.0);
    // A day the month does not have is refused, not carried over into March.
    ExpectError([] { Variant::FromText(u"2023-02-30").ToDate(); }, "EVariantTypeCastError",
                "Could not convert variant of type (UnicodeString) into type (Date)");
}

TEST(VariantNarrow, EncodingAndTags) {
    // Text becomes ANSI (GBK by default) bytes; a String keeps its own bytes and tag.
    const CodePage previous = AnsiCodePage();
    // The ANSI code page is a setting shared beyond this test, so the old one is kept and put back
    // in the last line. The checks between are EXPECTs for that reason too: an ASSERT would return
    // before the restore.
    SetAnsiCodePage(kCodePageGbk);
    Variant wide = Variant::FromText(u"中a");
    // The literal is in two pieces because a hex escape takes every hex digit that follows, and
    // the letter a is one: "\xD0a" would be a single, too large character.
    EXPECT_EQ(wide.ToNarrowBytes(),
              "\xD6\xD0"
              "a");
    Variant narrow = wide.AsKind(VarKind::String);
    EXPECT_EQ(narrow.Kind(), VarKind::String);
    // The new String is tagged with the code page its bytes were made for, so it can still be
    // decoded after the ANSI setting changes.
    EXPECT_EQ(narrow.NarrowCodePage(), kCodePageGbk);
    EXPECT_EQ(narrow.NarrowBytes(),
              "\xD6\xD0"
              "a");

    Variant utf8 = Variant::FromNarrow("\xE4\xB8\xAD", kCodePageUtf8);
    // The ANSI code page is still GBK here, yet the bytes stay UTF-8: narrow text is handed out as
    // it is and not encoded again.
    EXPECT_EQ(utf8.ToNarrowBytes(), "\xE4\xB8\xAD");
    Variant kept = utf8.AsKind(VarKind::String);
    EXPECT_EQ(kept.NarrowCodePage(), kCodePageUtf8);
    EXPECT_EQ(kept.NarrowBytes(), "\xE4\xB8\xAD");

    // Characters outside the code page do not survive the round trip.
    EXPECT_EQ(Variant::FromText(u"\U0001F600").AsKind(VarKind::String).ToText(), u"?");
    // A number becomes its decimal text first, then bytes.
    EXPECT_EQ(Variant::FromInteger(12).AsKind(VarKind::String).NarrowBytes(), "12");
    ExpectError([] { Variant::Null().ToNarrowBytes(); }, "EVariantTypeCastError",
                "Could not convert variant of type (Null) into type (String)");
    SetAnsiCodePage(previous);
}

TEST(VariantAsKind, TargetsAndRanges) {
    struct Case {
        Variant value;
        VarKind kind;
        const char16_t* text;
    } cases[] = {{Variant::FromText(u"12"), VarKind::Integer, u"12"},
                 {Variant::FromDouble(2.5), VarKind::Byte, u"2"},
                 {Variant::FromInteger(-1), VarKind::Boolean, u"True"},
                 {Variant::FromText(u"1.25"), VarKind::Currency, u"1.25"},
                 {Variant::FromInteger(3), VarKind::Double, u"3"},
                 {Variant::FromDouble(45000.5), VarKind::Date, u"2023-03-15 12:00:00"},
                 {Variant::FromBoolean(false), VarKind::UnicodeString, u"False"},
                 {Variant(), VarKind::Integer, u"0"},
                 {Variant(), VarKind::UnicodeString, u""},
                 {Variant::FromInteger(70000), VarKind::LongWord, u"70000"}};
    // The text is compared along with the kind, since a right kind could still hold a wrong value.
    // 2.5 becomes the Byte 2 by the half-to-even rule, and 70000 would be too much for a Word but
    // fits a LongWord. The Empty rows show that the result depends on the target: 0 for Integer,
    // nothing for text.
    for (const auto& c : cases) {
        Variant converted = c.value.AsKind(c.kind);
        EXPECT_EQ(converted.Kind(), c.kind) << c.value.TypeName();
        EXPECT_EQ(Utf8(converted.ToText()), Utf8(c.text)) << c.value.TypeName();
    }
    const struct {
        Variant value;
        VarKind kind;
        const char* message;
    } overflows[] = {{Variant::FromInteger(256), VarKind::Byte,
                      "Overflow while converting variant of type (Integer) into type (Byte)"},
                     {Variant::FromInteger(-1), VarKind::Word,
                      "Overflow while converting variant of type (Integer) into type (Word)"},
                     {Variant::FromInteger(-129), VarKind::ShortInt,
                      "Overflow while converting variant of type (Integer) into type (ShortInt)"},
                     {Variant::FromInteger(40000), VarKind::SmallInt,
                      "Overflow while converting variant of type (Integer) into type (Smallint)"},
                     {Variant::FromDouble(1e300), VarKind::Single,
                      "Overflow while converting variant of type (Double) into type (Single)"},
                     {Variant::FromDouble(1e300), VarKind::Currency,
                      "Overflow while converting variant of type (Double) into type (Currency)"},
                     {Variant::FromInt64(INT64_MAX), VarKind::Currency,
                      "Overflow while converting variant of type (Int64) into type (Currency)"}};
    // 256 and -129 lie one step outside Byte and ShortInt, and -1 is below the unsigned Word.
    // Currency overflows far earlier than Int64, because it stores the value times 10000 in 64
    // bits; the largest Int64 therefore cannot be held.
    for (const auto& c : overflows) {
        ExpectError([&] { c.value.AsKind(c.kind); }, "EVariantOverflowError", c.message);
    }
    // Null stays Null for the targets Null and Variant, while a target with a value of its own,
    // like Currency below, raises a cast error.
    EXPECT_TRUE(Variant::Null().AsKind(VarKind::Null).IsNull());
    EXPECT_TRUE(Variant::Null().AsKind(VarKind::Variant).IsNull());
    ExpectError([] { Variant::Null().AsKind(VarKind::Currency); }, "EVariantTypeCastError",
                "Could not convert variant of type (Null) into type (Currency)");
    // A number cannot become a Dispatch whatever its value, so the error is a type cast error and
    // not an overflow.
    ExpectError([] { Variant::FromInteger(1).AsKind(VarKind::Dispatch); }, "EVariantTypeCastError",
                "Could not convert variant of type (Integer) into type (Dispatch)");
}

}  // namespace
}  // namespace kolvane
