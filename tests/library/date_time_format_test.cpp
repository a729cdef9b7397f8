// Date-time values: encoding and decoding, FormatDateTimeText patterns, the short/long
// conversions and the parsers. Calendar arithmetic is cross-checked against python3's datetime.
#include "library/date_time_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "tests/util/run_tool.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane {
namespace {

// The patterns are UTF-8 and the formatter works on UTF-16 text, so both directions are converted
// here; this lets the tables hold plain string literals, Chinese ones included.
std::string Text(std::string_view format, double value) {
    return TextToUtf8(FormatDateTimeText(Utf8ToText(format), value));
}

// 2024-03-05 (a Tuesday) and some times of day.
const double kDate = 45356;
// Adding the time is right only from day 0 on; for an earlier day it would have to be subtracted.
double At(int hour, int minute, int second, int millisecond) {
    return kDate + EncodeTime(hour, minute, second, millisecond);
}

TEST(DateTimeFormat, EncodeAndDecode) {
    // Day 0 is 1899-12-30. The years 1 to 9999 run from -693593 to 2958465, which makes 2958465 +
    // 693593 + 1 = 3652059 days, the range the random test below draws from.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(2024, 3, 5), kDate);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
    EXPECT_EQ(EncodeDate(2000, 2, 29), 36585);
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);

    struct Bad {
        int a, b, c, d;
    };
    // 1900 divides by 100 but not by 400, so it has no February 29. The years 0 and 10000 lie just
    // outside the range at either end.
    for (const Bad& bad : std::vector<Bad>{{2023, 2, 29, 0},
                                           {1900, 2, 29, 0},
                                           {2024, 13, 1, 0},
                                           {2024, 0, 1, 0},
                                           {0, 1, 1, 0},
                                           {10000, 1, 1, 0},
                                           {2024, 4, 31, 0},
                                           {2024, 1, 0, 0}}) {
        try {
            EncodeDate(bad.a, bad.b, bad.c);
            // Reached only when the call does not throw, so a date that is wrongly accepted is
            // reported instead of passing unseen.
            ADD_FAILURE() << bad.a << "-" << bad.b << "-" << bad.c;
        } catch (const Error& error) {
            EXPECT_EQ(error.ClassName(), "EConvertError");
            EXPECT_EQ(error.Message(), "Invalid argument to date encode");
        }
    }
    for (const Bad& bad : std::vector<Bad>{
             {24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}}) {
        try {
            EncodeTime(bad.a, bad.b, bad.c, bad.d);
            ADD_FAILURE() << bad.a << ":" << bad.b << ":" << bad.c << "." << bad.d;
        } catch (const Error& error) {
            EXPECT_EQ(error.Message(), "Invalid argument to time encode");
        }
    }

    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    DecodeDate(At(23, 59, 59, 999), year, month, day);
    DecodeTime(At(23, 59, 59, 999), hour, minute, second, ms);
    EXPECT_EQ(std::vector<int>({year, month, day, hour, minute, second, ms}),
              std::vector<int>({2024, 3, 5, 23, 59, 59, 999}));
    // Before day 0 the fraction's magnitude is the time: -1.25 is 1899-12-29 06:00.
    DecodeDate(-1.25, year, month, day);
    DecodeTime(-1.25, hour, minute, second, ms);
    EXPECT_EQ(std::vector<int>({year, month, day, hour}), std::vector<int>({1899, 12, 29, 6}));
    // A time a hair below midnight rounds up into the next day.
    DecodeDate(kDate + 0.99999999999, year, month, day);
    // The value is about 0.0009 ms short of midnight. Date and time must round the same way: if
    // only the time did, the result would be March 5 at 00:00, a whole day off.
    DecodeTime(kDate + 0.99999999999, hour, minute, second, ms);
    EXPECT_EQ(std::vector<int>({day, hour, minute, second, ms}), std::vector<int>({6, 0, 0, 0, 0}));
    // Outside 0001-01-01 .. 9999-12-31 the date parts are 0.
    for (double outside : {-693594.0, 2958466.0, 1e300, double(NAN)}) {
        // -693594 is the day before 0001-01-01 and 2958466 the day after 9999-12-31. 1e300 fits no
        // integer type and NaN has no order, so the range has to be checked before a value is
        // converted to a day number.
        DecodeDate(outside, year, month, day);
        EXPECT_EQ(std::vector<int>({year, month, day}), std::vector<int>({0, 0, 0})) << outside;
        EXPECT_EQ(DayOfWeek(outside), 0);
    }

    EXPECT_EQ(DayOfWeek(kDate), 3);  // Tuesday
    EXPECT_EQ(DayOfWeek(0), 7);      // 1899-12-30, a Saturday
    EXPECT_EQ(DayOfWeek(-1.5), 6);   // Friday
    EXPECT_EQ(DayOfWeek(1), 1);      // Sunday
    for (int leap : {2000, 2024, 1600, 4}) EXPECT_TRUE(IsLeapYear(leap)) << leap;
    for (int common : {1900, 2023, 2100, 1}) EXPECT_FALSE(IsLeapYear(common)) << common;
}

TEST(DateTimeFormat, Patterns) {
    struct Case {
        const char* format;
        double value;
        const char* expected;
    };
    // Minute and second have one digit and the milliseconds two, so padded and unpadded forms
    // differ: zzz gives 045 and z gives 45. The minute also differs from the month, 07 against 03,
    // which shows how mm was read.
    const double evening = At(21, 7, 3, 45);
    // The 12-hour clock is used only when the pattern has a marker: 0:30 becomes 12:30 a and noon
    // 12:00 P. The marker is written as the pattern spells it, so Am/pM gives pM. The c pattern
    // leaves out the time at midnight, even with 500 ms on top. An empty pattern formats 0.75 as
    // day 0 at 18:00. A day outside the range prints zeros.
    const std::vector<Case> cases = {
        {"yyyy-mm-dd hh:nn:ss.zzz", evening, "2024-03-05 21:07:03.045"},
        {"yy/m/d h:n:s.z", evening, "24-3-5 21:7:3.45"},
        {"y yyy", evening, "24 2024"},
        {"ddd dddd mmm mmmm", evening, "Tue Tuesday Mar March"},
        {"ddddd", evening, "2024-03-05"},
        {"dddddd", evening, "2024年3月5日"},
        {"hh:mm", evening, "21:07"},        // m after h is minutes
        {"hh 'h' mm", evening, "21 h 07"},  // also with quoted text between
        {"mm hh:mm", evening, "03 21:07"},
        {"h:nn am/pm", evening, "9:07 pm"},
        {"h:nn AM/PM", At(9, 5, 0, 0), "9:05 AM"},
        {"h:nn Am/pM", evening, "9:07 pM"},
        {"hh:nn a/p", At(0, 30, 0, 0), "12:30 a"},
        {"h:nn A/P", At(12, 0, 0, 0), "12:00 P"},
        {"h ampm", evening, "9 PM"},
        {"h ampm", At(11, 0, 0, 0), "11 AM"},
        {"hh 'am/pm' hh", evening, "21 am/pm 21"},  // quoted marker is text
        {"h:nn a", evening, "21:07 a"},             // "a" alone is a letter
        {"t|tt", evening, "21:07|21:07:03"},
        {"c", evening, "2024-03-05 21:07:03"},
        {"c", kDate, "2024-03-05"},
        {"c", kDate + EncodeTime(0, 0, 0, 500), "2024-03-05"},
        {"", 0.75, "1899-12-30 18:00:00"},
        {"\"yyyy\" 'dd' yyyy", kDate, "yyyy dd 2024"},
        {"dd.mm.yyyy", kDate, "05.03.2024"},
        {"yyyy/mm/dd", -693593, "0001-01-01"},
        {"yyyy-mm-dd", -1.25, "1899-12-29"},
        {"yyyy-mm-dd", 2958466, "0000-00-00"},
        {"hh:nn", -1.25, "06:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(c.format, c.value), c.expected) << c.format;
    }
    EXPECT_EQ(TextToUtf8(DateToStr(evening)), "2024-03-05");
    EXPECT_EQ(TextToUtf8(TimeToStr(evening)), "21:07:03");
    EXPECT_EQ(TextToUtf8(DateTimeToStr(evening)), "2024-03-05 21:07:03");
    EXPECT_EQ(TextToUtf8(DateTimeToStr(kDate)), "2024-03-05");
}

// Random dates and times over the whole range against python3's datetime.
TEST(DateTimeFormat, MatchesPythonDatetime) {
    std::vector<std::pair<std::int64_t, std::int64_t>> values;  // day, millisecond of day
    // The fixed seed gives the same 200 values in every run, so a failure can be repeated.
    std::uint64_t seed = 99;
    auto next = [&]() {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after short periods, so the upper 31 are used;
        // they still reach well above both divisors below.
        return seed >> 33;
    };
    for (int i = 0; i < 200; ++i) {
        // The remainder is 0 to 3652058, which gives the days -693593 to 2958465, first and last
        // included.
        const std::int64_t day = static_cast<std::int64_t>(next() % 3652059) - 693593;
        values.push_back({day, static_cast<std::int64_t>(next() % 86400000)});
    }
    std::ostringstream script;
    script << "import datetime\nbase = datetime.datetime(1899, 12, 30)\n"
              "for day, ms in [";
    for (const auto& [day, ms] : values) script << "(" << day << "," << ms << "),";
    // isoweekday counts Monday as 1 and Sunday as 7; % 7 + 1 turns that into Sunday 1 to Saturday
    // 7, as DayOfWeek counts. Tuesday goes from 2 to 3.
    script << "]:\n"
              "    t = base + datetime.timedelta(days=day, milliseconds=ms)\n"
              "    print('%04d-%02d-%02d %02d:%02d:%02d.%03d' % (t.year, t.month, t.day, "
              "t.hour, t.minute, t.second, ms % 1000) + t.strftime(' %a %A %b %B') + "
              "' %d' % (t.isoweekday() % 7 + 1))\n";
    const std::string path = testing::WriteTempFile("dates_check.py", script.str());
    std::istringstream expected(testing::RunTool("python3 " + path));
    for (const auto& [day, ms] : values) {
        // Before day 0 the time still counts forward, so the fraction is subtracted.
        const double fraction = static_cast<double>(ms) / 86400000.0;
        // Day -1 at 06:00 becomes -1 - 0.25 = -1.25. Day 0 takes the other branch.
        const double value = day < 0 ? day - fraction : day + fraction;
        std::string line;
        // An ASSERT, because if python3 stopped early no later value would have a line to compare
        // with.
        ASSERT_TRUE(std::getline(expected, line));
        EXPECT_EQ(Text("yyyy-mm-dd hh:nn:ss.zzz ddd dddd mmm mmmm", value) + " " +
                      std::to_string(DayOfWeek(value)),
                  line)
            << day << " " << ms;
        int year = 0, month = 0, dayOfMonth = 0;
        DecodeDate(value, year, month, dayOfMonth);
        EXPECT_EQ(EncodeDate(year, month, dayOfMonth), day);
    }
}

TEST(DateTimeFormat, ParseDates) {
    struct Case {
        const char16_t* text;
        const char* expected;  // yyyy-mm-dd, or "" when the text is no date
    };
    const std::vector<Case> cases = {
        {u"2024-03-05", "2024-03-05"},
        {u"2024-3-5", "2024-03-05"},
        {u" 2024 - 3 - 5 ", "2024-03-05"},
        {u"24-3-5", "2024-03-05"},  // window 50 in 2026: 00 .. 75 are 20xx
        {u"75-1-1", "2075-01-01"},
        {u"76-1-1", "1976-01-01"},
        {u"99-12-31", "1999-12-31"},
        {u"0024-3-5", "0024-03-05"},  // four digits: taken as written
        {u"12-25", "2026-12-25"},     // month-day of the current year
        {u"2024-02-29", "2024-02-29"},
        {u"2023-02-29", ""},
        {u"2024-13-01", ""},
        {u"2024/03/05", ""},
        {u"2024-03-05 10:00", ""},
        {u"2024", ""},
        {u"2024-03-", ""},
        {u"20240-3-5", ""},
        {u"abc", ""},
        {u"", ""},
    };
    for (const Case& c : cases) {
        double value = -1;
        // The year is given as 2026 so that two-digit years and month-day texts do not change with
        // the clock. The window starts 50 years before it, at 1976: 76 is 1976 and 75 is 2075.
        const bool ok = TryStrToDate(c.text, value, 2026);
        // An empty expected text marks input that must be refused; its value is then not looked
        // at.
        EXPECT_EQ(ok, c.expected[0] != 0) << TextToUtf8(c.text);
        if (ok) {
            EXPECT_EQ(TextToUtf8(DateToStr(value)), c.expected) << TextToUtf8(c.text);
        }
    }
    try {
        StrToDate(u"2024-02-30", 2026);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.ClassName(), "EConvertError");
        EXPECT_EQ(error.Message(), "'2024-02-30' is not a valid date");
    }
    // Without a year given, the clock's year is used.
    int year = 0, month = 0, day = 0;
    // Neither text has a year, so both must get the same one. The lower bound shows that it is a
    // present-day year and not 0 or 1899.
    DecodeDate(StrToDate(u"2-3"), year, month, day);
    int thisYear = 0;
    DecodeDate(StrToDate(u"1-1"), thisYear, month, day);
    EXPECT_EQ(year, thisYear);
    EXPECT_GE(year, 2024);
}

TEST(DateTimeFormat, ParseTimes) {
    struct Case {
        const char16_t* text;
        const char* expected;  // hh:nn:ss.zzz, or "" when the text is no time
    };
    // With a marker the hour must be 1 to 12, so 13:00 PM and 0:30 AM are refused; 12 AM becomes 0
    // and 12 PM stays 12. The marker may stand before or after the time, in upper or lower case.
    // An hour alone is enough, but a colon must be followed by a number.
    const std::vector<Case> cases = {
        {u"10:30", "10:30:00.000"},
        {u"9:5:7", "09:05:07.000"},
        {u"23:59:59.999", "23:59:59.999"},
        {u"10:30:15.5", "10:30:15.005"},  // milliseconds are a count, not a fraction
        {u" 7 : 08 ", "07:08:00.000"},
        {u"7", "07:00:00.000"},
        {u"7 pm", "19:00:00.000"},
        {u"12:15 AM", "00:15:00.000"},
        {u"12:15 PM", "12:15:00.000"},
        {u"11:59:59pM", "23:59:59.000"},
        {u"PM 3:00", "15:00:00.000"},
        {u"13:00 PM", ""},
        {u"0:30 AM", ""},
        {u"24:00", ""},
        {u"10:60", ""},
        {u"10:", ""},
        {u"10:30:", ""},
        {u"10:30 xyz", ""},
        {u"", ""},
    };
    for (const Case& c : cases) {
        double value = -1;
        const bool ok = TryStrToTime(c.text, value);
        EXPECT_EQ(ok, c.expected[0] != 0) << TextToUtf8(c.text);
        if (ok) {
            EXPECT_EQ(Text("hh:nn:ss.zzz", value), c.expected) << TextToUtf8(c.text);
        }
    }
    try {
        StrToTime(u"25:00");
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.ClassName(), "EConvertError");
        EXPECT_EQ(error.Message(), "'25:00' is not a valid time");
    }
}

TEST(DateTimeFormat, ParseDateTimes) {
    struct Case {
        const char16_t* text;
        const char* expected;  // yyyy-mm-dd hh:nn:ss, or "" when the text is neither
    };
    // A missing time means midnight and a missing date means day 0. What follows a date must be a
    // valid time, so an hour of 25 makes the whole text fail instead of giving the date alone.
    const std::vector<Case> cases = {
        {u"2024-03-05 21:07:03", "2024-03-05 21:07:03"},
        {u"2024-03-05", "2024-03-05 00:00:00"},
        {u"24-3-5 9:07 PM", "2024-03-05 21:07:00"},
        {u"10:30", "1899-12-30 10:30:00"},  // a time alone
        {u"1899-12-29 06:00", "1899-12-29 06:00:00"},
        {u"2024-03-05 25:00", ""},
        {u"2024-03-05x", ""},
        {u"nonsense", ""},
    };
    for (const Case& c : cases) {
        double value = -1;
        const bool ok = TryStrToDateTime(c.text, value, 2026);
        EXPECT_EQ(ok, c.expected[0] != 0) << TextToUtf8(c.text);
        if (ok) {
            EXPECT_EQ(Text("yyyy-mm-dd hh:nn:ss", value), c.expected) << TextToUtf8(c.text);
        }
    }
    // Before 1899-12-30 the time is subtracted: 1899-12-29 06:00 is -1.25.
    EXPECT_DOUBLE_EQ(StrToDateTime(u"1899-12-29 06:00", 2026), -1.25);
    try {
        // The message quotes the whole text, not just the part that failed.
        StrToDateTime(u"2024-03-05 xx", 2026);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.ClassName(), "EConvertError");
        EXPECT_EQ(error.Message(), "'2024-03-05 xx' is not a valid date and time");
    }
}

}  // namespace
}  // namespace kolvane
