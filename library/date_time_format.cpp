// Date-time values for the built-in library: the raising forms over the engine's date text
// routines, with the library's conversion error messages.
#include "library/date_time_format.h"

#include "engine/format_settings.h"
#include "engine/messages.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane {

namespace {

namespace fs = format_settings;

}  // namespace

double EncodeDate(int year, int month, int day) {
    double value = 0;
    // Raise must not return here, or the initial 0 would pass for a valid date.
    if (!TryEncodeDate(year, month, day, value)) Raise(kConvertErrorClass, kDateEncodeErrorMessage);
    return value;
}

double EncodeTime(int hour, int minute, int second, int millisecond) {
    double value = 0;
    if (!TryEncodeTime(hour, minute, second, millisecond, value)) {
        Raise(kConvertErrorClass, kTimeEncodeErrorMessage);
    }
    return value;
}

std::u16string DateToStr(double value) {
    return FormatDateTimeText(fs::kShortDateFormat, value);
}

std::u16string TimeToStr(double value) {
    return FormatDateTimeText(fs::kLongTimeFormat, value);
}

std::u16string DateTimeToStr(double value) {
    // The "c" pattern covers date and time in one call and leaves out the time at midnight, so the
    // result can be shorter than the two texts joined.
    return FormatDateTimeText(u"c", value);
}

double StrToDate(std::u16string_view text, int currentYear) {
    double value = 0;
    // The error message gets the text as the caller passed it. currentYear goes through unchanged,
    // so a caller can fix the year instead of depending on the clock.
    if (!TryStrToDate(text, value, currentYear)) RaiseConvertError(kInvalidDateMessage, text);
    return value;
}

double StrToTime(std::u16string_view text) {
    double value = 0;
    // Takes no currentYear, unlike the two parsers that accept a date.
    if (!TryStrToTime(text, value)) RaiseConvertError(kInvalidTimeMessage, text);
    return value;
}

double StrToDateTime(std::u16string_view text, int currentYear) {
    double value = 0;
    // value is returned only after the parser has answered true, so a failed parse never yields a
    // partial result.
    if (!TryStrToDateTime(text, value, currentYear)) {
        RaiseConvertError(kInvalidDateTimeMessage, text);
    }
    return value;
}

}  // namespace kolvane
