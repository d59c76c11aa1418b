// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/civil_date.h"

#include <cstdio>

namespace vt {

// The well-known days-from-civil algorithm on 400-year eras; exact for every date we meet.
long days_from_civil(const CivilDate& d) {
    long y = d.year - (d.month <= 2 ? 1 : 0);
    // Rounds down for negative years too, which keeps `yoe` within 0 to 399.
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    // March is 0 and February 11, so a leap day ends the counted year. The next line turns this
    // into days before the month: June, 3, gives 461 / 5 = 92.
    long mp = (d.month + 9) % 12;
    long doy = (153 * mp + 2) / 5 + d.day - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil: split off the era, then the year, then the month counted from
// March.
CivilDate civil_from_days(long z) {
    z += 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

CivilDate add_days(const CivilDate& d, long n) {
    return civil_from_days(days_from_civil(d) + n);
}

std::optional<CivilDate> parse_iso_date(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    // The -1 for a non-digit fails the range test below in each of the three places.
    auto num = [&](size_t from, size_t len) {
        int v = 0;
        for (size_t i = from; i < from + len; ++i) {
            if (t[i] < '0' || t[i] > '9') return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    CivilDate d{num(0, 4), num(5, 2), num(8, 2)};
    if (d.year < 1900 || d.month < 1 || d.month > 12 || d.day < 1) return std::nullopt;
    // A day past the month's end would come back as another date.
    if (civil_from_days(days_from_civil(d)) != d) return std::nullopt;
    return d;
}

std::string iso_date(const CivilDate& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

std::string compact_date(const CivilDate& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
    return buf;
}

// Division truncates toward zero, which would put times before 1970 on the wrong day:
// floor_div(-1, 86400) is -1, not 0.
static long floor_div(long a, long b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

CivilDate utc_date(std::time_t t) {
    return civil_from_days(floor_div(static_cast<long>(t), 86400));
}

// Always 0 to 86399: one second before 1970 gives 86399.
long utc_seconds_of_day(std::time_t t) {
    long s = static_cast<long>(t);
    return s - floor_div(s, 86400) * 86400;
}

}  // namespace vt
