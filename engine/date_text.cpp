// Date-time values: building and decoding them, formatting them with patterns and reading them
// from text with the fixed locale. See date_text.h for the pattern language and what the
// parser accepts.
#include "engine/date_text.h"

#include <cmath>
#include <cstdint>
#include <ctime>
#include <span>

#include "engine/format_settings.h"
#include "util/civil_date.h"

namespace kolvane {

namespace {

namespace fs = format_settings;

constexpr std::int64_t kMillisecondsPerDay = 86400000;
// Days from 1899-12-30 (day 0) back to 0001-01-01, and on to 9999-12-31.
constexpr std::int64_t kFirstDay = -693593;
constexpr std::int64_t kLastDay = 2958465;

// The month indexes the table, so it must be 1 to 12. TryEncodeDate tests the month before it
// calls this.
int DaysOfMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

}  // namespace

// The whole part of the value is the day and the size of its fraction is the time of day, also for
// negative values: -1.25 is day -1 at 06:00 (0.25 * 86400000 = 21600000 ms).
DayAndTime SplitDateTime(double value) {
    DayAndTime out;
    // Far beyond the date range the day number no longer fits; such values only have a time
    // of 0.
    if (!std::isfinite(value) || std::fabs(value) > 1.0e9) return out;
    // Truncates toward zero rather than down: a floor would turn -1.25 into day -2 with 0.75 of a
    // day.
    const double whole = std::trunc(value);
    out.day = static_cast<std::int64_t>(whole);
    // Rounds to the nearest millisecond, because most times have no exact binary fraction and
    // cutting off could show a time one millisecond early.
    out.milliseconds = std::llround(std::fabs(value - whole) * kMillisecondsPerDay);
    // Rounding can reach a full day: 1.999999999 gives 86400000 ms, which becomes day 2 at
    // midnight. Without the carry the hour would come out as 24.
    if (out.milliseconds >= kMillisecondsPerDay) {
        out.milliseconds -= kMillisecondsPerDay;
        ++out.day;
    }
    // Tested after the carry, which may have moved the day past the last valid one. The time stays
    // set even when the date is not valid.
    out.validDate = out.day >= kFirstDay && out.day <= kLastDay;
    return out;
}

namespace {

// Date and time parts of one value, for formatting.
struct Parts {
    int year = 0, month = 0, day = 0, dayOfWeek = 0;  // 0 outside the date range
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Outside the date range only the date fields stay 0; the time fields are still filled in.
Parts PartsOf(double value) {
    Parts parts;
    const DayAndTime split = SplitDateTime(value);
    if (split.validDate) {
        std::int64_t year = 0;
        // Moves the day number from the 1899-12-30 base to the one CivilFromDays counts from;
        // TryEncodeDate adds the same constant in the other direction.
        CivilFromDays(split.day - kDateTimeUnixEpochDays, year, parts.month, parts.day);
        parts.year = static_cast<int>(year);  // valid dates lie in the years 1 to 9999
        // Day 0 was a Saturday.
        parts.dayOfWeek = static_cast<int>(((split.day % 7) + 7 + 6) % 7) + 1;
    }
    // The milliseconds are below one day, so the hour needs no remainder. 45296789 ms splits into
    // 12, 34, 56 and 789.
    parts.hour = static_cast<int>(split.milliseconds / 3600000);
    parts.minute = static_cast<int>(split.milliseconds / 60000 % 60);
    parts.second = static_cast<int>(split.milliseconds / 1000 % 60);
    parts.millisecond = static_cast<int>(split.milliseconds % 1000);
    return parts;
}

// --- Formatting ----------------------------------------------------------------------------

char16_t Upper(char16_t c) {
    // Changes ASCII letters only, so no other character can turn into a format token.
    return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c;
}

// Whether [text] at [i] starts with [word], ignoring ASCII case.
bool StartsWithIgnoringCase(std::u16string_view text, std::size_t i, std::u16string_view word) {
    // The subtraction is unsigned: [i] must not lie beyond the end of the text, or it would wrap
    // to a huge length. Every caller keeps to that.
    if (text.size() - i < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (Upper(text[i + k]) != Upper(word[k])) return false;
    }
    return true;
}

// Splits the value once, then walks the pattern and appends to out_. Tokens that stand for a whole
// format call Append again, so nested formats share out_ and lastToken_ with the outer one.
class DateTimeFormatter {
  public:
    explicit DateTimeFormatter(double value) : parts_(PartsOf(value)) {}

    // An empty pattern means "c". The result is moved out, so a formatter serves one Run.
    std::u16string Run(std::u16string_view format) {
        Append(format.empty() ? std::u16string_view(u"c") : format);
        return std::move(out_);
    }

  private:
    // Pads with leading zeros but never cuts: 7 with two digits is "07", 123 with one digit stays
    // "123".
    void Number(int value, int minDigits) {
        std::string digits = std::to_string(value);
        if (static_cast<int>(digits.size()) < minDigits) {
            digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
        }
        out_.append(digits.begin(), digits.end());
    }

    // An index outside the table writes nothing. A date out of range has month and weekday 0, so
    // its names vanish while its numbers print as zeros.
    void Name(std::span<const std::u16string_view> names, int oneBased) {
        if (oneBased >= 1 && oneBased <= static_cast<int>(names.size())) {
            out_ += names[static_cast<std::size_t>(oneBased - 1)];
        }
    }

    // Whether the h token ending before [i] is on the 12-hour clock: an am/pm, a/p or ampm
    // marker follows before the next h (quoted text skipped).
    static bool TwelveHourAhead(std::u16string_view format, std::size_t i) {
        bool quoted = false;
        for (; i < format.size(); ++i) {
            const char16_t c = format[i];
            if (c == u'\'' || c == u'"') {
                quoted = !quoted;
            } else if (!quoted && (c == u'a' || c == u'A')) {
                // The first unquoted "a" settles the answer: if it starts no marker the hour stays
                // on the 24-hour clock, whatever follows.
                return StartsWithIgnoringCase(format, i, u"am/pm") ||
                       StartsWithIgnoringCase(format, i, u"a/p") ||
                       StartsWithIgnoringCase(format, i, u"ampm");
            } else if (!quoted && (c == u'h' || c == u'H')) {
                // A marker belongs to the nearest h before it: in "hh hh am/pm" only the second
                // hour is on the 12-hour clock.
                return false;
            }
        }
        return false;
    }

    // Takes one run of the same character at a time as a token. The predefined formats it expands
    // must not contain a token that leads back to themselves, or the recursion would not end.
    void Append(std::u16string_view format) {
        std::size_t i = 0;
        while (i < format.size()) {
            const char16_t starter = format[i];
            char16_t token = Upper(starter);
            std::size_t count = 1;
            while (i + count < format.size() && format[i + count] == starter) ++count;
            if (token >= u'A' && token <= u'Z') {
                // An m whose previous letter token was h means minutes, so "hh:mm" prints minutes.
                // Only letters update lastToken_, so separators and quoted text between the two do
                // not matter. The token is then stored as N, so a further m is a month again.
                if (token == u'M' && lastToken_ == u'H') token = u'N';
                lastToken_ = token;
            }
            // The default continuation is after the run; the quote and am/pm cases replace it,
            // since they consume a different length.
            std::size_t next = i + count;
            switch (token) {
                case u'Y':
                    // One or two letters give the last two digits (2024 prints "24"); three or
                    // more give the full year.
                    if (count <= 2) {
                        Number(parts_.year % 100, 2);
                    } else {
                        Number(parts_.year, 4);
                    }
                    break;
                case u'M':
                    if (count <= 2) {
                        // The run length is the minimum width: March is "3" for m and "03" for mm.
                        Number(parts_.month, static_cast<int>(count));
                    } else if (count == 3) {
                        Name(fs::kShortMonthNames, parts_.month);
                    } else {
                        Name(fs::kLongMonthNames, parts_.month);
                    }
                    break;
                case u'D':
                    if (count <= 2) {
                        Number(parts_.day, static_cast<int>(count));
                    } else if (count == 3) {
                        Name(fs::kShortDayNames, parts_.dayOfWeek);
                    } else if (count == 4) {
                        Name(fs::kLongDayNames, parts_.dayOfWeek);
                    } else if (count == 5) {
                        Append(fs::kShortDateFormat);
                    } else {
                        Append(fs::kLongDateFormat);
                    }
                    break;
                case u'H': {
                    int hour = parts_.hour;
                    if (TwelveHourAhead(format, next)) {
                        // Hours 0 and 12 both show as 12, and 13 shows as 1.
                        hour %= 12;
                        if (hour == 0) hour = 12;
                    }
                    Number(hour, count >= 2 ? 2 : 1);
                    break;
                }
                case u'N':
                    Number(parts_.minute, count >= 2 ? 2 : 1);
                    break;
                case u'S':
                    Number(parts_.second, count >= 2 ? 2 : 1);
                    break;
                case u'Z':
                    // The number is not scaled: 7 ms prints "7" for z or zz and "007" for zzz.
                    Number(parts_.millisecond, count >= 3 ? 3 : 1);
                    break;
                case u'T':
                    Append(count == 1 ? fs::kShortTimeFormat : fs::kLongTimeFormat);
                    break;
                case u'C':
                    Append(fs::kShortDateFormat);
                    // At midnight the time is left out altogether. Milliseconds are not looked at,
                    // so half a second past midnight also prints the date alone.
                    if (parts_.hour != 0 || parts_.minute != 0 || parts_.second != 0) {
                        out_ += u' ';
                        Append(fs::kLongTimeFormat);
                    }
                    break;
                case u'A':
                    // Starts from [i], not from the end of the run: in "aam/pm" the first a is
                    // copied and the marker is found on the next pass.
                    next = AmPm(format, i);
                    break;
                case u'/':
                    out_.append(count, fs::kDateSeparator);
                    break;
                case u':':
                    out_.append(count, fs::kTimeSeparator);
                    break;
                case u'\'':
                case u'"': {
                    // The text up to the same quote character is copied as it stands. Without a
                    // closing quote the rest of the format is copied, and [next] lands past the
                    // end, which stops the loop. An empty pair writes nothing.
                    const auto end = format.find(starter, i + 1);
                    const std::size_t stop = end == std::u16string_view::npos ? format.size() : end;
                    out_.append(format.substr(i + 1, stop - i - 1));
                    next = stop + 1;
                    break;
                }
                default:
                    out_.append(count, starter);
                    break;
            }
            i = next;
        }
    }

    // Writes the am/pm marker starting at [i] and returns the position after it; an "a" that
    // starts no marker is copied as a letter.
    std::size_t AmPm(std::u16string_view format, std::size_t i) {
        const bool afternoon = parts_.hour >= 12;
        if (StartsWithIgnoringCase(format, i, u"am/pm")) {
            // The letters come from the format itself, so their case is kept: at 15:00 "AM/PM"
            // writes "PM" and "am/pm" writes "pm".
            out_.append(format.substr(afternoon ? i + 3 : i, 2));
            return i + 5;
        }
        if (StartsWithIgnoringCase(format, i, u"a/p")) {
            out_ += format[afternoon ? i + 2 : i];
            return i + 3;
        }
        if (StartsWithIgnoringCase(format, i, u"ampm")) {
            // This form writes the locale's own strings instead of letters from the format.
            out_ += afternoon ? fs::kTimePmString : fs::kTimeAmString;
            return i + 4;
        }
        out_ += format[i];
        return i + 1;
    }

    Parts parts_;
    // The last letter token met, as an upper-case letter; deliberately carried through nested
    // formats.
    char16_t lastToken_ = 0;
    std::u16string out_;
};

// --- Parsing -------------------------------------------------------------------------------

int CurrentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// Reads date and time fields from a text; blanks before every field are skipped.
class Scanner {
  public:
    // Keeps a view, so the text must outlive the scanner. A failed Date or Time does not move the
    // position back; trying another reading takes a new Scanner.
    explicit Scanner(std::u16string_view text) : text_(text) {}

    void SkipBlanks() {
        while (position_ < text_.size() && text_[position_] == u' ') ++position_;
    }
    // Trailing blanks count as the end. The callers use this to refuse text left over after a
    // value.
    bool AtEnd() {
        SkipBlanks();
        return position_ >= text_.size();
    }

    // A number of up to four digits (reading stops once it reaches 1000); [digits] is the
    // count of characters read.
    bool Number(int& value, int& digits) {
        SkipBlanks();
        const std::size_t start = position_;
        value = 0;
        // The limit is tested on the value, not on the count: "12345" reads 1234 and leaves the 5,
        // while "00012" is read whole. The value cannot exceed 9999, so it cannot overflow.
        while (position_ < text_.size() && text_[position_] >= u'0' && text_[position_] <= u'9' &&
               value < 1000) {
            value = value * 10 + (text_[position_++] - u'0');
        }
        digits = static_cast<int>(position_ - start);
        return digits > 0;
    }
    bool Number(int& value) {
        int digits = 0;
        return Number(value, digits);
    }

    bool Char(char16_t c) {
        SkipBlanks();
        if (position_ < text_.size() && text_[position_] == c) {
            ++position_;
            return true;
        }
        return false;
    }

    // Matches a prefix and asks for no word boundary after it, so a marker may touch the hour that
    // follows.
    bool Word(std::u16string_view word) {
        SkipBlanks();
        if (StartsWithIgnoringCase(text_, position_, word)) {
            position_ += word.size();
            return true;
        }
        return false;
    }

    // year-month-day, or month-day of [currentYear].
    bool Date(double& value, int currentYear) {
        int first = 0, second = 0, third = 0, yearDigits = 0, digits = 0;
        if (!Number(first, yearDigits) || !Char(fs::kDateSeparator) || !Number(second)) {
            return false;
        }
        int year = 0, month = 0, day = 0;
        if (Char(fs::kDateSeparator)) {
            if (!Number(third, digits)) return false;
            year = first, month = second, day = third;
            // Goes by the digits typed, so "0024" stays the year 24. A short year lands in the
            // hundred years starting at centuryBase: with a window of 50 in 2024 the base is 1974,
            // so 80 becomes 1980, and 24 becomes 1924, then 2024.
            if (yearDigits <= 2) {
                const int centuryBase = currentYear - fs::kTwoDigitYearCenturyWindow;
                year += centuryBase / 100 * 100;
                if (fs::kTwoDigitYearCenturyWindow > 0 && year < centuryBase) year += 100;
            }
        } else {
            year = currentYear, month = first, day = second;
        }
        return TryEncodeDate(year, month, day, value);
    }

    // hour[:minute[:second[.millisecond]]] with an optional AM or PM before or after it.
    bool Time(double& value) {
        // -1 means no marker was read; otherwise this is the number of hours the marker adds.
        int baseHour = -1;
        if (Word(fs::kTimeAmString)) {
            baseHour = 0;
        } else if (Word(fs::kTimePmString)) {
            baseHour = 12;
        }
        int hour = 0, minute = 0, second = 0, millisecond = 0;
        if (!Number(hour)) return false;
        if (Char(fs::kTimeSeparator)) {
            if (!Number(minute)) return false;
            if (Char(fs::kTimeSeparator)) {
                if (!Number(second)) return false;
                // The digits are a count of milliseconds, not a decimal fraction: a 5 here is 5
                // ms. A separator without digits fails.
                if (Char(fs::kDecimalSeparator) && !Number(millisecond)) return false;
            }
        }
        // A marker after the time is looked for only when none came before it; a second one stays
        // unread and fails the caller's AtEnd check.
        if (baseHour < 0) {
            if (Word(fs::kTimeAmString)) {
                baseHour = 0;
            } else if (Word(fs::kTimePmString)) {
                baseHour = 12;
            }
        }
        if (baseHour >= 0) {
            // With a marker the hour must be 1 to 12: 12 AM becomes 0, 12 PM stays 12 and 1 PM
            // becomes 13.
            if (hour == 0 || hour > 12) return false;
            if (hour == 12) hour = 0;
            hour += baseHour;
        }
        return TryEncodeTime(hour, minute, second, millisecond, value);
    }

  private:
    std::u16string_view text_;
    std::size_t position_ = 0;
};

// A date plus a time of day; before 1899-12-30 the time still counts forward from midnight.
double CombineDateTime(double date, double time) {
    // Mirrors SplitDateTime, which takes the size of the fraction: day -2 at 06:00 is -2.25.
    // Adding would give -1.75, which reads as day -1 at 18:00.
    return date < 0 ? date - time : date + time;
}

}  // namespace

// --- Encoding and decoding ---------------------------------------------------------------

bool IsLeapYear(int year) {
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The order of the tests matters: the month is known to be in range before DaysOfMonth uses it. On
// failure [value] is left as it was.
bool TryEncodeDate(int year, int month, int day, double& value) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysOfMonth(year, month)) {
        return false;
    }
    value = static_cast<double>(DaysFromCivil(year, month, day) + kDateTimeUnixEpochDays);
    return true;
}

// Hour 24 and second 60 are refused, so the result is at least 0 and below 1. On failure [value]
// is left as it was.
bool TryEncodeTime(int hour, int minute, int second, int millisecond, double& value) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999) {
        return false;
    }
    // 18:00 gives 64800000 ms, which is 0.75 of a day.
    const std::int64_t total = ((hour * 60 + minute) * 60 + second) * 1000LL + millisecond;
    value = static_cast<double>(total) / kMillisecondsPerDay;
    return true;
}

// Gives 0 for all three parts when the value is outside the date range.
void DecodeDate(double value, int& year, int& month, int& day) {
    const Parts parts = PartsOf(value);
    year = parts.year, month = parts.month, day = parts.day;
}

void DecodeTime(double value, int& hour, int& minute, int& second, int& millisecond) {
    const Parts parts = PartsOf(value);
    hour = parts.hour, minute = parts.minute, second = parts.second;
    millisecond = parts.millisecond;
}

// 1 is Sunday and 7 is Saturday, 0 a value outside the date range. Day 1, 1899-12-31, gives (1 + 7
// + 6) % 7 + 1 = 1.
int DayOfWeek(double value) {
    return PartsOf(value).dayOfWeek;
}

// --- Formatting --------------------------------------------------------------------------

std::u16string FormatDateTimeText(std::u16string_view format, double value) {
    return DateTimeFormatter(value).Run(format);
}

// --- Parsing -----------------------------------------------------------------------------

bool TryStrToDate(std::u16string_view text, double& value, int currentYear) {
    Scanner scanner(text);
    double date = 0;
    // The clock is read only when the caller passes 0 as the current year. The result goes to a
    // local first, so [value] changes only on full success.
    if (!scanner.Date(date, currentYear != 0 ? currentYear : CurrentYear()) || !scanner.AtEnd()) {
        return false;
    }
    value = date;
    return true;
}

bool TryStrToTime(std::u16string_view text, double& value) {
    Scanner scanner(text);
    double time = 0;
    if (!scanner.Time(time) || !scanner.AtEnd()) return false;
    value = time;
    return true;
}

bool TryStrToDateTime(std::u16string_view text, double& value, int currentYear) {
    Scanner scanner(text);
    double date = 0;
    if (scanner.Date(date, currentYear != 0 ? currentYear : CurrentYear())) {
        double time = 0;
        // A date alone is accepted and means midnight, as [time] is still 0.
        if (scanner.AtEnd() || (scanner.Time(time) && scanner.AtEnd())) {
            value = CombineDateTime(date, time);
            return true;
        }
    }
    // Reads the text again from its start as a time alone, which leaves the day part 0.
    return TryStrToTime(text, value);
}

}  // namespace kolvane
