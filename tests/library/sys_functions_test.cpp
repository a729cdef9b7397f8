// The built-in function library run from Js scripts: results and their kinds, var parameters,
// the errors scripts can catch, the ShowMessage hook, and the registrations themselves.
#include "library/sys_functions.h"

#include <gtest/gtest.h>

#include "tests/engine/script_test_host.h"
#include "util/random.h"

namespace kolvane {
namespace {

using testing::ScriptTestHost;

// One row of a table-driven test. SysFunctionsRuns runs the source in a fresh host and compares
// everything Run returned with expected, so one extra, missing or reordered log line fails the
// row. To cover a new library routine, add a row to one of the tables; no test code changes.
struct LibraryCase {
    // Becomes the last part of the gtest name through CaseName, so it must be unique within its
    // table and hold only ASCII letters, digits and underscores.
    const char* name;
    const char* source;
    // A logged "|" looks the same as the separator. In the VarToStr row the lines "|", "12" and
    // "True" join to "||12|True".
    const char* expected;  // log lines joined by "|", "!Class: message" for an uncaught error
};

// All the tables share this empty fixture and its single test body. Each table is attached by its
// own INSTANTIATE_TEST_SUITE_P, whose prefix must differ from the others.
class SysFunctionsRuns : public ::testing::TestWithParam<LibraryCase> {};

// The host is built anew for each row, so nothing it holds carries over from one script to the
// next.
TEST_P(SysFunctionsRuns, LogsExpectedLines) {
    ScriptTestHost host;
    // Run returns a std::string, so this compares text and not pointers. The source is streamed in
    // because the row name alone does not show which script failed.
    EXPECT_EQ(host.Run(GetParam().source), GetParam().expected) << GetParam().source;
}

// Without this generator gtest would number the rows by position, and inserting a row would rename
// all those after it. The parameter is generic because gtest passes its own info object, whose
// param member is the LibraryCase.
auto CaseName = [](const auto& info) { return std::string(info.param.name); };

// Conversions from and to text; VarType shows the kind each result has.
const LibraryCase kConversions[] = {
    {"IntToStr", "log(IntToStr(42)); log(IntToStr(-7)); log(VarType(IntToStr(1)));", "42|-7|258"},
    {"IntToStrOfInt64", "log(IntToStr(StrToInt64(\"-9223372036854775808\")));",
     "-9223372036854775808"},
    {"StrToIntForms",
     "log(StrToInt(\"  12\")); log(StrToInt(\"-$FF\")); log(StrToInt(\"0x10\")); "
     "log(StrToInt(\"$FFFFFFFF\")); log(StrToInt(\"-2147483648\")); log(StrToInt(\"x1A\")); "
     "log(VarType(StrToInt(\"1\")));",
     "12|-255|16|-1|-2147483648|26|3"},
    {"StrToInt64GivesInt64",
     "var v = StrToInt64(\"5000000000\"); log(v); log(VarType(v)); log(v + 1);",
     "5000000000|20|5000000001"},
    {"StrToIntTooBig", "StrToInt(\"2147483648\");",
     "!EConvertError: '2147483648' is not a valid integer value"},
    {"StrToIntTrailingBlank", "StrToInt(\"12 \");",
     "!EConvertError: '12 ' is not a valid integer value"},
    {"StrToIntFloatText", "StrToInt(\"1.5\");",
     "!EConvertError: '1.5' is not a valid integer value"},
    {"StrToIntEmpty", "StrToInt(\"\");", "!EConvertError: '' is not a valid integer value"},
    {"StrToInt64TooBig", "StrToInt64(\"9223372036854775808\");",
     "!EConvertError: '9223372036854775808' is not a valid integer value"},
    {"VarToStr", "log(VarToStr(Null) + \"|\"); log(VarToStr(12)); log(VarToStr(true));",
     "||12|True"},
    {"ValidInt", "log(ValidInt(\"12\")); log(ValidInt(\"1x\")); log(ValidInt(\"99999999999\"));",
     "True|False|False"},
};
// StrToInt accepts leading blanks but no trailing ones, and a sign may stand before a hex prefix,
// so "-$FF" is -255. Hex text may fill all 32 bits and is then read as a signed value: "$FFFFFFFF"
// gives -1. Decimal text must fit the signed range, so "2147483648", one past the maximum, is an
// error. The logged kinds are 3 for Integer, 20 for Int64 and 258 for text.
INSTANTIATE_TEST_SUITE_P(Conversions, SysFunctionsRuns, ::testing::ValuesIn(kConversions),
                         CaseName);

// Text positions count from 1 and are clamped instead of raising: Copy(s, 0, 2) of "hello" gives
// "he", Copy(s, 4, 10) gives "lo", and a negative count gives empty text. Length of an array
// counts its first dimension only, so bounds [2, 4, 0, 9] give 4 - 2 + 1 = 3. Length of a number
// measures its text, so 12345 gives 5. Pos returns 0 both for no match and for an empty needle.
const LibraryCase kStrings[] = {
    {"LengthOfTextAndArrays",
     "var a[7]; log(Length(\"abc\")); log(Length(a)); "
     "log(Length(VarArrayCreate([0, 4], varVariant))); "
     "log(Length(VarArrayCreate([2, 4, 0, 9], varInteger))); log(Length(12345));",
     "3|7|5|3|5"},
    {"Copy",
     "var s = \"hello\"; log(Copy(s, 2, 3)); log(Copy(s, 0, 2)); log(Copy(s, 4, 10)); "
     "log(Copy(s, 9, 1) + \"|\" + Copy(s, 2, -1) + \"|\");",
     "ell|he|lo|||"},
    {"Pos", "log(Pos(\"lo\", \"hello\")); log(Pos(\"x\", \"hello\")); log(Pos(\"\", \"a\"));",
     "4|0|0"},
    // Longer texts: matches in every place of the scan (first, inside, last start, after
    // partial matches, past the last whole word of four), none, a needle longer than the text.
    {"PosInLongerTexts",
     "log(Pos(\"fox\", \"the quick brown fox jumps\")); log(Pos(\"aab\", \"aaaaaaaaaab\")); "
     "log(Pos(\"dog\", \"the lazy dog\")); log(Pos(\"z\", \"abcdefghijklmnopqrstuvwxyz\")); "
     "log(Pos(\"y\", \"yabcdefg\")); log(Pos(\"中文\", \"abcdefg中x中文\")); "
     "log(Pos(\"cat\", \"the quick brown fox\")); log(Pos(\"needle!\", \"needle\")); "
     "log(Pos(\"a\", \"\"));",
     "17|9|10|26|1|10|0|0|0"},
    // Delete is a Js keyword: Js scripts reach the routine as DeleteStr.
    {"DeleteWritesBack",
     "var s = \"hello\"; DeleteStr(s, 2, 2); log(s); DeleteStr(s, 2, 99); log(s); "
     "DeleteStr(s, 5, 1); DeleteStr(s, 0, 1); log(s);",
     "hlo|h|h"},
    {"InsertWritesBack",
     "var s = \"held\"; Insert(\"XY\", s, 3); log(s); Insert(\"<\", s, -4); Insert(\">\", s, 99); "
     "log(s);",
     "heXYld|<heXYld>"},
    {"CaseMappingCoversAllLetters",
     "log(Uppercase(\"abc äöü ωσ 1.\")); log(Lowercase(\"ÀÉÎ ΣΩ XyZ\"));",
     "ABC ÄÖÜ ΩΣ 1.|àéî σω xyz"},
    {"Trim",
     "var s = Chr(9) + Chr(13) + \"  a b \" + Chr(10) + Chr(0); log(\"[\" + Trim(s) + \"]\"); "
     "log(\"[\" + Trim(\"   \") + \"]\");",
     "[a b]|[]"},
    {"NameCase", "log(NameCase(\"hELLO wORLD\")); log(NameCase(\" éCOLE  x\"));",
     "Hello World| École  X"},
    {"CompareText",
     "log(CompareText(\"abc\", \"ABC\")); log(CompareText(\"a\", \"B\") < 0); "
     "log(CompareText(\"b\", \"A\") > 0); log(CompareText(\"Ä\", \"ä\"));",
     "0|True|True|0"},
    {"ChrOrd",
     "log(Chr(65) + Chr(20013)); log(Ord(\"A\")); log(Ord(\"中文\")); log(VarType(Ord(\"A\")));",
     "A中|65|20013|18"},
    {"SetLengthOfText",
     "var s = \"hello\"; SetLength(s, 3); log(s); SetLength(s, 5); log(Length(s)); "
     "log(Copy(s, 1, 3)); SetLength(s, 0); log(Length(s));",
     "hel|5|hel|0"},
    {"SetLengthOfArray",
     "var a[3]; a[1] = 7; SetLength(a, 6); a[5] = 9; log(Length(a)); log(a[1]); log(a[5]); "
     "SetLength(a, 2); log(Length(a)); log(a[1]);",
     "6|7|9|2|7"},
    {"SetLengthOfNumberIsInvalid", "var n = 5; SetLength(n, 2);",
     "!EVariantInvalidOpError: Invalid variant operation"},
};
// The routines that change text write through their var parameter. DeleteStr ignores a position
// outside the text, while Insert clamps one: -4 inserts at the front and 99 at the end. Ord looks
// at the first character only and returns kind 18. SetLength keeps the leading characters or
// elements when it shrinks or grows a value, and raises for a number, which has no length to set.
INSTANTIATE_TEST_SUITE_P(Strings, SysFunctionsRuns, ::testing::ValuesIn(kStrings), CaseName);

// Round takes a tie to the even neighbour, so 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Trunc
// and Int both cut towards zero, but Trunc returns an Integer (kind 3) while Int stays a float
// (kind 5). Round also returns an Integer, so 3000000000.0, above 2147483647, raises an overflow
// error instead of wrapping.
const LibraryCase kArithmetic[] = {
    {"RoundTiesToEven",
     "log(Round(2.5)); log(Round(3.5)); log(Round(-2.5)); log(Round(2.6)); "
     "log(VarType(Round(2.5)));",
     "2|4|-2|3|3"},
    {"Trunc", "log(Trunc(-2.7)); log(Trunc(2.7)); log(VarType(Trunc(1.5)));", "-2|2|3"},
    {"RoundOutOfRange", "Round(3000000000.0);",
     "!EVariantOverflowError: Overflow while converting variant of type (Double) into type "
     "(Integer)"},
    {"IntIsAFloat", "log(Int(2.7)); log(Int(-2.7)); log(VarType(Int(2.7)));", "2|-2|5"},
    {"Frac", "log(Frac(2.75)); log(Frac(-1.5));", "0.75|-0.5"},
    {"Functions",
     "log(Sqrt(16)); log(Abs(-3.5)); log(Sin(0)); log(Cos(0)); log(ArcTan(1) * 4 == Pi()); "
     "log(Exp(0)); log(Ln(1)); log(Tan(0.5) == Sin(0.5) / Cos(0.5)); log(VarType(Abs(-3)));",
     "4|3.5|0|1|True|1|0|True|5"},
    {"Pi", "log(Pi());", "3.14159265358979"},
    {"SqrtOfNegative", "Sqrt(-1);", "!EInvalidOp: Invalid floating point operation"},
    {"LnOfZero", "Ln(0);", "!EZeroDivide: Floating point division by zero"},
    {"ExpOverflows", "Exp(1000);", "!EOverflow: Floating point overflow"},
};
// Sqrt(-1), Ln(0) and Exp(1000) must raise errors that scripts can catch, where plain C++ math
// would return NaN or an infinity. The Pi and Tan comparisons use exact equality, so a change in
// the last bit of either routine fails the Functions row. Abs returns a float even for an integer
// argument, hence the final 5.
INSTANTIATE_TEST_SUITE_P(Arithmetic, SysFunctionsRuns, ::testing::ValuesIn(kArithmetic), CaseName);

// The step of Inc and Dec defaults to 1: 5 goes to 7, 8, back to 7, then to -3. Inc past
// 2147483647 widens the variable to Int64 (kind 20) instead of wrapping. The kind of an array is
// varArray (8192) plus its element kind, so an Integer array logs 8192 + 3 = 8195 and a Variant
// array 8192 + 12 = 8204.
const LibraryCase kOthers[] = {
    {"IncDec",
     "var a = 5; Inc(a, 2); log(a); Inc(a); log(a); Dec(a); Dec(a, 10); log(a); "
     "var f = 1.5; Inc(f, 2); log(f);",
     "7|8|-3|3.5"},
    {"IncWidensPastInteger", "var a = 2147483647; Inc(a); log(a); log(VarType(a));",
     "2147483648|20"},
    {"RaiseExceptionIsCaught",
     "try { RaiseException(\"boom\"); log(\"no\"); } except { log(ExceptionClassName); "
     "log(ExceptionMessage); } log(\"after\");",
     "Exception|boom|after"},
    {"RaiseExceptionUncaught", "RaiseException(\"stop here\");", "!Exception: stop here"},
    {"ConversionErrorIsCaught",
     "try { var n = StrToInt(\"1x\"); } except { log(ExceptionClassName); "
     "log(ExceptionMessage); }",
     "EConvertError|'1x' is not a valid integer value"},
    {"VarType",
     "log(VarType(\"abc\")); log(VarType(Null)); log(VarType(12)); log(VarType(1.5)); "
     "log(VarType(true)); log(VarType(VarArrayCreate([0, 1], varInteger)));",
     "258|1|3|5|11|8195"},
    {"VarTypeConstants",
     "log(varUnknown); log(varStrArg); log(varTypeMask); log(varArray + varByRef);",
     "13|72|4095|24576"},
    {"VarArrayCreateDimensions",
     "var a = VarArrayCreate([0, 1, 1, 3], varVariant); a[1, 3] = \"x\"; log(a[1, 3]); "
     "a[0, 1] = 5; log(a[0, 1] + 1); log(Length(a));",
     "x|6|2"},
    {"VarArrayCreateElementsAreEmpty",
     "var a = VarArrayCreate([1, 2], varVariant); log(VarType(a[1])); log(VarType(a));", "0|8204"},
    {"VarArrayCreateTypedElements",
     "var a = VarArrayCreate([0, 0], varInteger); a[0] = \"12\"; log(VarType(a[0]));", "3"},
    {"VarArrayCreateOddBounds", "VarArrayCreate([0], varVariant);",
     "!EVariantArrayCreateError: Error creating variant or safe array"},
    {"VarArrayCreateBadType", "VarArrayCreate([0, 1], 256);",
     "!EVariantBadVarTypeError: Invalid variant type"},
    {"CreateOleObjectFails",
     "try { CreateOleObject(\"No.Such.Class\"); } except { log(ExceptionClassName); "
     "log(ExceptionMessage); }",
     "EOleSysError|Invalid class string"},
    {"RandomInRange",
     "Randomize(); var bad = 0; var sum = 0; for (var i = 0; i < 2000; i++) { var r = Random(); "
     "if ((r < 0) || (r >= 1)) bad++; sum += r; } log(bad); log((sum > 800) && (sum < 1200)); "
     "log(VarType(Random()));",
     "0|True|5"},
};
// VarArrayCreate reads its bounds as low and high pairs, so [0, 1, 1, 3] makes 0..1 by 1..3 and a
// lone [0] is an error. Elements of a typed array convert on assignment: "12" stored in an Integer
// array comes back as kind 3. The random row cannot be repeated exactly because Randomize reseeds,
// so its limits are wide: 2000 draws sum to about 1000 with a standard deviation near 13, far
// inside 800 to 1200.
INSTANTIATE_TEST_SUITE_P(Others, SysFunctionsRuns, ::testing::ValuesIn(kOthers), CaseName);

// The February rows cover each branch of the Gregorian rule: 2000 is divisible by 400 and has 29
// days, 1900 only by 100 and has 28, 2024 by 4 and has 29, and 2023 by none of them and has 28.
const LibraryCase kDates[] = {
    {"DaysInMonth",
     "log(DaysInMonth(2000, 2)); log(DaysInMonth(1900, 2)); log(DaysInMonth(2024, 2)); "
     "log(DaysInMonth(2023, 2)); log(DaysInMonth(2023, 4)); log(DaysInMonth(2023, 12));",
     "29|28|29|28|30|31"},
    {"NowDateTime",
     "var n = Now(); var d = Date(); var t = Time(); log(VarType(n)); log((d <= n) && (n < d + "
     "1)); "
     "log(Frac(d)); log((t >= 0) && (t < 1)); log(Abs(d + t - n) < 0.001);",
     "7|True|0|True|True"},
};
// Now, Date and Time are three separate clock reads, so Date plus Time is compared with Now to
// within 0.001 day, which is 86.4 seconds, and not for equality. Date carries no time of day,
// which Frac(d) being 0 confirms.
INSTANTIATE_TEST_SUITE_P(Dates, SysFunctionsRuns, ::testing::ValuesIn(kDates), CaseName);

// Dates cross-checked with python3's datetime: 2000-01-01 is day 36526 after 1899-12-30,
// 2026-12-15 day 46371 and a Tuesday; 45000.75 is 2023-03-15 18:00.
const LibraryCase kDateParts[] = {
    {"EncodeDate",
     "var d = EncodeDate(2000, 1, 1); log(d * 1); log(VarType(d)); "
     "log(EncodeDate(2026, 12, 15) * 1);",
     "36526|7|46371"},
    {"EncodeDateInvalid", "EncodeDate(2023, 2, 29);",
     "!EConvertError: Invalid argument to date encode"},
    {"EncodeTimeInvalid", "EncodeTime(24, 0, 0, 0);",
     "!EConvertError: Invalid argument to time encode"},
    {"DecodeDateWritesWords",
     "var y; var m; var d; DecodeDate(45000.75, y, m, d); log(y); log(m); log(d); "
     "log(VarType(y));",
     "2023|3|15|18"},
    {"DecodeTimeWritesWords",
     "var h; var n; var s; var z; DecodeTime(EncodeTime(18, 5, 9, 250), h, n, s, z); "
     "log(IntToStr(h) + \":\" + IntToStr(n) + \":\" + IntToStr(s) + \".\" + IntToStr(z)); "
     "log(VarType(z));",
     "18:5:9.250|18"},
    {"DayOfWeek",
     "log(DayOfWeek(EncodeDate(2026, 12, 15))); log(DayOfWeek(EncodeDate(2000, 1, 2))); "
     "log(VarType(DayOfWeek(1)));",
     "3|1|18"},
    {"IsLeapYear",
     "log(IsLeapYear(2000)); log(IsLeapYear(1900)); log(IsLeapYear(2024)); log(IsLeapYear(2023));",
     "True|False|True|False"},
    {"DateTexts",
     "var v = EncodeDate(2023, 3, 15) + EncodeTime(18, 5, 9, 0); log(DateToStr(v)); "
     "log(TimeToStr(v)); log(DateTimeToStr(v)); log(DateTimeToStr(EncodeDate(2023, 3, 15)));",
     "2023-03-15|18:05:09|2023-03-15 18:05:09|2023-03-15"},
    {"DatesFromText",
     "var d = StrToDate(\"2023-03-15\"); log(d * 1); log(VarType(d)); "
     "log(StrToTime(\"18:00\") * 1); log(StrToDateTime(\"2023-03-15 18:00:00\") * 1); "
     "log(VarType(StrToDateTime(\"2023-03-15 18:00:00\")));",
     "45000|7|0.75|45000.75|7"},
    {"StrToDateInvalid", "StrToDate(\"2023-02-30\");",
     "!EConvertError: '2023-02-30' is not a valid date"},
    {"ValidDate",
     "log(ValidDate(\"2023-03-15\")); log(ValidDate(\"15.03.2023x\")); var n = Now(); "
     "log(ValidDate(n));",
     "True|False|True"},
};
// Multiplying a date by 1 turns it into a plain number, so the log shows the day count and not
// date text. The fraction is the time of day: 0.75 is 18:00. DayOfWeek counts from Sunday as 1, so
// Tuesday 2026-12-15 gives 3. DecodeDate and DecodeTime write values of kind 18 into their var
// parameters, even when those start out empty. DateTimeToStr leaves out the time at midnight.
// ValidDate accepts a date value as well as text.
INSTANTIATE_TEST_SUITE_P(DateParts, SysFunctionsRuns, ::testing::ValuesIn(kDateParts), CaseName);

// The formatting functions: what matters here is how the library hands its arguments over.
const LibraryCase kFormatting[] = {
    {"FormatArrayLiteral", "log(Format(\"%s-%d\", [\"ab\", 7]));", "ab-7"},
    {"FormatArgumentKinds",
     "var e; var a = VarArrayCreate([1, 6], varVariant); a[1] = StrToInt64(\"5000000000\"); "
     "a[2] = 2.5; a[3] = e; a[4] = Null; a[5] = EncodeDate(2000, 1, 1); a[6] = Chr(20013); "
     "log(Format(\"%d|%.1f|%d|%d|%.0f|%s\", a));",
     "5000000000|2.5|0|0|36526|中"},
    {"FormatBooleanFitsNoDirective",
     "try { Format(\"%s\", [true]); } except { log(ExceptionClassName); log(ExceptionMessage); }",
     "EConvertError|Format '%s' invalid or incompatible with argument"},
    {"FormatTextForNumber", "Format(\"%d\", [\"x\"]);",
     "!EConvertError: Format '%d' invalid or incompatible with argument"},
    {"FormatMissingArgument", "Format(\"%s %s\", [\"a\"]);",
     "!EConvertError: No argument for format '%s %s'"},
    {"FormatNeedsAnArray", "var x = 5; Format(\"%s\", x);",
     "!EVariantInvalidOpError: Invalid variant operation"},
    {"FloatTexts",
     "log(FloatToStr(0.1)); log(FloatToStr(1e20)); log(StrToFloat(\" 1.5e3 \")); "
     "log(VarType(StrToFloat(\"2\"))); log(ValidFloat(\"1.5\")); log(ValidFloat(\"1,5\"));",
     "0.1|1E20|1500|5|True|False"},
    {"StrToFloatInvalid", "StrToFloat(\"1,5\");",
     "!EConvertError: '1,5' is not a valid floating point value"},
    {"FormatFloat", "log(FormatFloat(\"#,##0.00\", 1234.5)); log(FormatFloat(\"0.0\", -0.04));",
     "1,234.50|0.0"},
    {"FormatDateTime", "log(FormatDateTime(\"yyyy/mm/dd hh:nn\", 45000.75));", "2023-03-15 18:00"},
    {"FormatMaskText", "log(FormatMaskText(\"000-0000;0;_\", \"12345\"));", "123-45__"},
};
// Format takes its arguments in array order whatever the lower bound, so the array starting at 1
// works like a literal. An Int64 passes through %d whole, empty and Null values print as 0, and a
// date goes to %f as its day number, 36526. A Boolean fits no directive, not even %s. FormatFloat
// drops the minus sign when rounding leaves zero: -0.04 becomes "0.0". FormatMaskText fills unused
// places with the mask's blank character, so five digits in a seven-digit mask end in "__".
INSTANTIATE_TEST_SUITE_P(Formatting, SysFunctionsRuns, ::testing::ValuesIn(kFormatting), CaseName);

// Shows that the limit counts bytes of narrow text and does not apply to Unicode text. The same
// characters go in once as narrow text and once as Unicode, so only the kind of the argument
// differs between the two results.
TEST(SysFunctionsFormat, NarrowTextIsCutTo255BytesOfTheAnsiCodePage) {
    // The code page is set through free functions and not through the host, so it outlives this
    // test and has to be put back for later ones.
    const CodePage saved = AnsiCodePage();
    // Must precede TextToAnsi below, which encodes with the current code page; in 936 the
    // character 中 takes two bytes.
    SetAnsiCodePage(936);
    ScriptTestHost host;
    // 300 ASCII bytes, and one ASCII byte followed by 200 two-byte characters (401 bytes): the
    // second keeps 1 + 127 characters, as a two-byte character cannot be split.
    host.Script().AddVariable(u"ascii", u"Variant", Variant::FromNarrow(std::string(300, 'a')));
    // The single leading ASCII byte shifts the two-byte characters so that byte 255 ends one of
    // them exactly: 1 + 127 * 2 = 255.
    std::u16string wide = u"a";
    for (int i = 0; i < 200; ++i) wide += u'中';
    host.Script().AddVariable(u"gbk", u"Variant", Variant::FromNarrow(TextToAnsi(wide)));
    host.Script().AddVariable(u"unicode", u"Variant", Variant::FromText(wide));
    // The last call copies characters 126 to 128, the end of the cut text. Getting three whole
    // characters back shows that no half character was left at the cut.
    const std::string result = host.Run(
        "log(Length(Format(\"%s\", [ascii]))); log(Length(Format(\"%s\", [gbk]))); "
        "log(Length(Format(\"%s\", [unicode]))); log(Copy(Format(\"%s\", [gbk]), 126, 3));");
    // Restored before the check, so a failed comparison cannot leave the changed page behind.
    SetAnsiCodePage(saved);
    EXPECT_EQ(result, "255|128|201|中中中");
}

TEST(SysFunctionsNow, AgreesWithTheSystemClock) {
    // Cross-check against the C library: local midnight today as a date-time.
    const std::time_t seconds = std::time(nullptr);
    // localtime_r fills this caller-owned struct, so no other call can overwrite it the way it
    // could the static buffer of localtime.
    std::tm local{};
    localtime_r(&seconds, &local);
    // Read after std::time, so it can be slightly later than the seconds it is compared with.
    const double now = NowDateTime();
    // 1970-01-01 is day 25569; days since then from the local calendar date.
    std::tm midnight = local;
    // With the time of day cleared, the seconds computed next are an exact multiple of 86400 and
    // the division loses nothing.
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    // timegm takes the local calendar fields as if they were UTC, so no zone offset enters the day
    // count; mktime would subtract it and could land on the neighbouring day. For 2 January 1970
    // this gives 86400 / 86400 + 25569 = 25570.
    const std::int64_t localDay = (static_cast<std::int64_t>(timegm(&midnight))) / 86400 + 25569;
    const double secondOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    // The tolerance is three seconds expressed in days. It covers the fraction of a second that
    // std::time drops and the gap between the two clock reads.
    EXPECT_NEAR(now, static_cast<double>(localDay) + secondOfDay / 86400, 3.0 / 86400);
}

TEST(SysFunctionsShowMessage, TheFirstHookUpTheChainShowsTheText) {
    ScriptTestHost host;
    std::vector<std::u16string> shown;
    // The hook sits on the unit and not on the script, so a message reaches it only if the search
    // climbs past the function's local script and the run's script.
    host.Unit().onShowMessage_ = [&](const std::u16string& text) { shown.push_back(text); };
    // Called from inside a script function, whose local script lies below the run's script.
    EXPECT_EQ(host.Run("function f(x) { ShowMessage(x); log(\"back\"); } f(\"hi\"); "
                       "ShowMessage(12); ShowMessage(Null);"),
              "back");
    // Calls arrive in order and already converted to text: the number 12 as "12" and Null as an
    // empty string.
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"hi", u"12", u""}));

    // A hook nearer to the script wins over the unit's.
    ScriptTestHost second;
    std::vector<std::u16string> unitShown;
    std::vector<std::u16string> nearer;
    second.Unit().onShowMessage_ = [&](const std::u16string& text) { unitShown.push_back(text); };
    // Both hooks are set at once, because only then does the order of the search decide the
    // result.
    second.Script().onShowMessage_ = [&](const std::u16string& text) { nearer.push_back(text); };
    second.Run("ShowMessage(\"near\");");
    EXPECT_EQ(nearer, (std::vector<std::u16string>{u"near"}));
    // The search stops at the first hook found, so the outer one is not called as well.
    EXPECT_TRUE(unitShown.empty());
}

// The Pascal counterpart of the DeleteWritesBack row: here the routine is reached under its own
// name, Delete. The second call uses position 0, which removes nothing, so "hlo" is logged twice.
TEST(SysFunctionsPascal, DeleteWritesItsVarParameter) {
    ScriptTestHost host;
    EXPECT_EQ(host.Run("var s: String; begin s := 'hello'; Delete(s, 2, 2); log(s); "
                       "Delete(s, 0, 1); log(s); end.",
                       u"Pascal"),
              "hlo|hlo");
}

TEST(SysFunctionsShowMessage, WithoutAHookTheTextGoesToStandardError) {
    ScriptTestHost host;
    ::testing::internal::CaptureStderr();
    // Capturing has to be switched on before this run, or the text would go to the real standard
    // error. The log call afterwards shows that the script carries on after the message.
    const std::string result = host.Run("ShowMessage(\"to stderr \" + \"中\"); log(1);");
    // The text is written as UTF-8 and followed by one newline.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr 中\n");
    EXPECT_EQ(result, "1");
}

// Clear has to remove what was added by hand and keep what the library registered. The method and
// the variable are added after AddRTTI, so both groups are present when Clear runs.
TEST(SysFunctionsRegistration, FunctionsCarryCategoriesAndSurviveClear) {
    TfsScript script;
    script.AddRTTI();
    // An empty event is enough, since the procedure is only looked up and never called.
    script.AddMethod(u"procedure mine", TfsCallMethodNewEvent{});
    script.AddVariable(u"myVar", u"Integer", Variant::FromInteger(1));
    script.Clear();
    EXPECT_EQ(script.FindLocal(u"mine"), nullptr);
    EXPECT_EQ(script.FindLocal(u"myVar"), nullptr);

    struct Expected {
        const char16_t* name;
        const char16_t* category;
    };
    for (const Expected& expected :
         {Expected{u"IntToStr", u"ctConv"}, Expected{u"StrToInt64", u"ctConv"},
          Expected{u"Format", u"ctFormat"}, Expected{u"FormatMaskText", u"ctFormat"},
          Expected{u"DaysInMonth", u"ctDate"}, Expected{u"SetLength", u"ctString"},
          Expected{u"Pi", u"ctMath"}, Expected{u"VarType", u"ctOther"}}) {
        // The cast gives null both when the name is missing and when it belongs to something other
        // than a method, so the one assertion below covers both. It has to be an ASSERT because
        // the following lines dereference the pointer.
        auto* helper = dynamic_cast<TfsMethodHelper*>(script.FindLocal(expected.name));
        ASSERT_NE(helper, nullptr) << TextToUtf8(expected.name);
        EXPECT_EQ(helper->category_, expected.category) << TextToUtf8(expected.name);
        EXPECT_EQ(helper->description_, expected.name);
        // Marks the entry as added by a module, which sets it apart from the hand-added ones that
        // Clear removed.
        EXPECT_EQ(helper->addedBy_, kAddedByModules);
        EXPECT_NE(helper->method_, nullptr);
    }
    // These names stand for different kinds of items, such as constants, variables and types, so
    // only their presence is checked and no common class is assumed.
    for (const char16_t* name : {u"varEmpty", u"varByRef", u"__StringHelper", u"__ArrayHelper",
                                 u"ExceptionMessage", u"nil", u"TDateTime"}) {
        EXPECT_NE(script.FindLocal(name), nullptr) << TextToUtf8(name);
    }

    // The declarations are read as written: var parameters and defaults.
    auto* inc = dynamic_cast<TfsMethodHelper*>(script.FindLocal(u"Inc"));
    ASSERT_NE(inc, nullptr);
    // Params counts from 0. The first parameter is var so that Inc can write back, and the second
    // is optional, which is what lets scripts call Inc(a).
    EXPECT_TRUE(inc->Params(0)->isVarParam_);
    EXPECT_TRUE(inc->Params(1)->isOptional_);
    auto* decodeTime = dynamic_cast<TfsMethodHelper*>(script.FindLocal(u"DecodeTime"));
    ASSERT_NE(decodeTime, nullptr);
    // One input, the time, and four var outputs; index 4 is the last of them, the milliseconds.
    EXPECT_EQ(decodeTime->Count(), 5);
    EXPECT_TRUE(decodeTime->Params(4)->isVarParam_);
}

// Three draws are compared and not one, so the generator's state has to be reset completely and
// not just its first result.
TEST(SharedRandom, TheSameSeedGivesTheSameSequence) {
    RandomSeed(1234);
    // A braced list is evaluated from left to right, so the array holds the draws in the order
    // they were made.
    const double first[] = {RandomDouble(), RandomDouble(), RandomDouble()};
    RandomSeed(1234);
    // Exact equality is right here, because the same seed leads to the same arithmetic and no
    // rounding can differ.
    for (double value : first) EXPECT_EQ(RandomDouble(), value);
}

}  // namespace
}  // namespace kolvane
