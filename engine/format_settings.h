// The one locale every formatting and parsing routine uses: the built-in library's and the
// date text of Variant values.
//
// Scripts run with fixed settings rather than the user's locale, so a script prints and reads
// numbers and dates the same way on every machine. Every separator, pattern and name those
// routines need is here, in one place.
#pragma once

#include <array>
#include <string_view>

namespace kolvane::format_settings {

// Numbers.
inline constexpr char16_t kDecimalSeparator = u'.';
inline constexpr char16_t kThousandSeparator = u',';

// Dates and times. In date-time patterns "/" stands for the date separator and ":" for the
// time separator.
inline constexpr char16_t kDateSeparator = u'-';
inline constexpr char16_t kTimeSeparator = u':';
inline constexpr std::u16string_view kShortDateFormat = u"yyyy-mm-dd";
inline constexpr std::u16string_view kLongDateFormat = u"yyyy'年'm'月'd'日'";
inline constexpr std::u16string_view kShortTimeFormat = u"hh:nn";
inline constexpr std::u16string_view kLongTimeFormat = u"hh:nn:ss";
inline constexpr std::u16string_view kTimeAmString = u"AM";
inline constexpr std::u16string_view kTimePmString = u"PM";

// Two-digit years are placed in the hundred years that start this many years before the
// current year (with 50 in 2026: 76 .. 99 → 1976 .. 1999, 00 .. 75 → 2000 .. 2075).
inline constexpr int kTwoDigitYearCenturyWindow = 50;

// Currency: the symbol before the amount with no space ("¥1,234.00"), the minus sign between
// symbol and amount for negative amounts ("¥-1,234.00"), two decimals.
inline constexpr std::u16string_view kCurrencyString = u"¥";
inline constexpr int kCurrencyDecimals = 2;

// Month names, January first, and day names, Sunday first.
inline constexpr std::array<std::u16string_view, 12> kShortMonthNames = {
    u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
inline constexpr std::array<std::u16string_view, 12> kLongMonthNames = {
    u"January", u"February", u"March",     u"April",   u"May",      u"June",
    u"July",    u"August",   u"September", u"October", u"November", u"December"};
inline constexpr std::array<std::u16string_view, 7> kShortDayNames = {
    u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
inline constexpr std::array<std::u16string_view, 7> kLongDayNames = {
    u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};

}  // namespace kolvane::format_settings
