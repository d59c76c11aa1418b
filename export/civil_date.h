// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Calendar dates of the proleptic Gregorian calendar, UTC only.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

struct CivilDate {
    int year = 1970, month = 1, day = 1;
    bool operator==(const CivilDate&) const = default;
};

// Days since 1970-01-01.
long days_from_civil(const CivilDate& d);
CivilDate civil_from_days(long days);
CivilDate add_days(const CivilDate& d, long n);
// "YYYY-MM-DD", a real date only.
std::optional<CivilDate> parse_iso_date(std::string_view text);
std::string iso_date(const CivilDate& d);      // "2024-06-22"
std::string compact_date(const CivilDate& d);  // "20240622"
// The UTC date and seconds of the day of a time stamp.
CivilDate utc_date(std::time_t t);
long utc_seconds_of_day(std::time_t t);

}  // namespace vt
