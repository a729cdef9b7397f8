// Calendar arithmetic for date-time values: proleptic Gregorian dates to and from day counts.
//
// Date-time values count days since 1899-12-30; the conversions here count days since
// 1970-01-01, and kDateTimeUnixEpochDays is the distance between the two origins.
#pragma once

#include <cstdint>

namespace kolvane {

// Days from 1899-12-30 (day 0 of date-time values) to 1970-01-01.
inline constexpr std::int64_t kDateTimeUnixEpochDays = 25569;

// Days since 1970-01-01 of the date [year]-[month]-[day] (month 1 to 12).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day);

// The date [days] after 1970-01-01 (negative: before it).
void CivilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day);

}  // namespace kolvane
