// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 24-hour projection of the logger's rate display, for every program that shows it.
#include <optional>

namespace vt {

// `contacts` made in `elapsed` seconds since the contest's start, scaled to a whole day. A
// negative `elapsed` means the clock has passed midnight since the start. Nothing at the
// very start, where no part of the day has passed.
inline std::optional<double> day_projection(double elapsed, int contacts) {
    double minutes = elapsed / 60;
    if (minutes < 0) minutes += 1440;
    const double fraction = minutes / 1440;
    if (fraction == 0) return std::nullopt;
    return contacts / fraction;
}

// The rate display shows no projection in the contest's first hour.
inline bool in_first_hour(double elapsed) {
    return elapsed > 0 && elapsed < 3600;
}

}  // namespace vt
