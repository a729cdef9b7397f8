// Date-time values to text and back with the fixed locale (format_settings.h), and building
// and taking them apart: the one parser and the one formatter that the Variant's Date
// conversions and the built-in library's date functions share.
//
// A date-time value is a double: the days since 1899-12-30, the time of day as the fraction.
// Before 1899-12-30 the whole part still names the day and the fraction's magnitude the time
// (-1.25 is 1899-12-29 06:00). Dates run from 0001-01-01 to 9999-12-31; outside that range
// (and for NaN) the date parts decode as 0.
//
// FormatDateTimeText patterns (letters in either case; a run of one letter is one token):
//   c        short date, then a blank and the long time unless the time is 00:00:00
//   d dd     day (dd with a leading zero);  ddd dddd  short / long day name
//   ddddd    short date ("yyyy-mm-dd");    dddddd   long date
//   m mm     month; mmm mmmm short / long month name. When the last letter token before them
//            is h or hh (separators and quoted text may stand between), m and mm are minutes.
//   yy yyyy  year in two / four digits (y is yy, yyy is yyyy)
//   h hh     hour; n nn minutes; s ss seconds; z zzz milliseconds (zzz in three digits)
//   t tt     short / long time
//   am/pm a/p  the 12-hour clock for the h before it, shown in the case written
//              ("AM/pm" gives "AM" or "pm"); ampm: the 12-hour clock with "AM" / "PM"
//   / :      the date and time separators;  '...' "..."  literal text
// Any other character is copied as it is. An empty pattern is "c".
//
// Parsing reads the short date's order, year-month-day, with blanks allowed around every
// number and separator: numbers of up to four digits, a year of one or two digits placed by
// the century window, and two numbers alone as month-day of the current year. A time is an
// hour, then optionally ":" minutes, ":" seconds and "." milliseconds, with "AM" or "PM"
// (any case) before or after it for the 12-hour clock (hours 1 to 12).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kolvane {

// A value split into its day number and the time of day in milliseconds. The time is rounded
// to the millisecond; a time that rounds up to midnight moves on to the next day. [validDate]
// tells whether the day lies in the date range.
struct DayAndTime {
    bool validDate = false;
    std::int64_t day = 0;
    std::int64_t milliseconds = 0;
};
DayAndTime SplitDateTime(double value);

// Whether [year] is a leap year of the Gregorian calendar.
bool IsLeapYear(int year);

// The value of a date (year 1 to 9999); false for a date that does not exist.
bool TryEncodeDate(int year, int month, int day, double& value);

// The value of a time of day (hour 0 to 23, minute and second 0 to 59, millisecond 0 to 999);
// false otherwise.
bool TryEncodeTime(int hour, int minute, int second, int millisecond, double& value);

// The date parts of [value]; all 0 outside 0001-01-01 .. 9999-12-31.
void DecodeDate(double value, int& year, int& month, int& day);

// The time parts of [value], to the nearest millisecond.
void DecodeTime(double value, int& hour, int& minute, int& second, int& millisecond);

// The day of the week of [value]: 1 for Sunday to 7 for Saturday; 0 outside the date range.
int DayOfWeek(double value);

// Formats [value] with a date-time pattern (see above).
std::u16string FormatDateTimeText(std::u16string_view format, double value);

// Parsing (see above). [currentYear] places two-digit years and completes dates without a
// year; 0 takes this year from the clock. False when the text is not of the form.
bool TryStrToDate(std::u16string_view text, double& value, int currentYear = 0);
bool TryStrToTime(std::u16string_view text, double& value);
// A date with an optional time after it, or a time alone.
bool TryStrToDateTime(std::u16string_view text, double& value, int currentYear = 0);

}  // namespace kolvane
