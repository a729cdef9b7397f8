// Date-time values for the built-in library: the raising forms of encoding and parsing, and
// the short/long date and time texts. Building, taking apart, the pattern formatter and the
// parser themselves are the engine's (engine/date_text.h), shared with the Variant's Date
// conversions.
#pragma once

#include <string>
#include <string_view>

#include "engine/date_text.h"

namespace kolvane {

// The value of a date (year 1 to 9999); raises "Invalid argument to date encode" otherwise.
double EncodeDate(int year, int month, int day);

// The value of a time of day (hour 0 to 23, minute and second 0 to 59, millisecond 0 to 999);
// raises "Invalid argument to time encode" otherwise.
double EncodeTime(int hour, int minute, int second, int millisecond);

// The short date ("2024-03-05"), the long time ("14:05:09"), and both ("2024-03-05 14:05:09",
// the date alone at midnight).
std::u16string DateToStr(double value);
std::u16string TimeToStr(double value);
std::u16string DateTimeToStr(double value);

// The parsers of date_text.h raising EConvertError with the messages above where the Try
// forms answer false. [currentYear] as there: 0 takes this year from the clock.
double StrToDate(std::u16string_view text, int currentYear = 0);
double StrToTime(std::u16string_view text);
// A date with an optional time after it, or a time alone.
double StrToDateTime(std::u16string_view text, int currentYear = 0);

}  // namespace kolvane
