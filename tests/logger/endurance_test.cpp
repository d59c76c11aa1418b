// SPDX-License-Identifier: GPL-3.0-or-later
// A whole Field Day in one run: every contact in its band file as typed, the rate display, the
// projection and the band table as the model says at every hour, and no growth of memory or
// open files. The figures are printed; bench/endurance_bench prints them on its own.
#include <gtest/gtest.h>

#include <iostream>

#include "field_day_run.h"

namespace vt::test {
namespace {

TEST(Endurance, TwentySevenHoursOfFieldDay) {
    fieldday::FieldDay day(&std::cout);
    const fieldday::Result r = day.run();
    fieldday::print_summary(std::cout, r);
    EXPECT_EQ(r.contacts, 5000);
    EXPECT_EQ(r.checks, fieldday::hours);
    EXPECT_EQ(r.restarts, 9);
    EXPECT_GT(r.printed_lines, 0);
    EXPECT_GT(r.duplicates_refused, 20);
    for (const std::string& f : r.faults) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace vt::test
