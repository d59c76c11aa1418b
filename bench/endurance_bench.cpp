// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the figures of the endurance run: a 27-hour Field Day on the fake machine, with per
// simulated hour the contacts logged, resident memory, heap in use and open files, then the
// totals and the run time; then a club's day of 20 stations. Figures only; the endurance tests
// are the ones that pass or fail.
#include <iostream>

#include "tests/logger/club_day_run.h"
#include "tests/logger/field_day_run.h"

int main() {
    vt::test::fieldday::FieldDay day(&std::cout);
    const vt::test::fieldday::Result r = day.run();
    vt::test::fieldday::print_summary(std::cout, r);
    // The same day at a club's station: the other stations' replicas as they arrive.
    vt::test::clubday::ClubDay club;
    vt::test::clubday::print_summary(std::cout, club.run());
    return 0;
}
