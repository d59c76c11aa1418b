// Prints the figures of the endurance run: a 27-hour Field Day on the fake machine, with per
// simulated hour the contacts logged, resident memory, heap in use and open files, then the
// totals and the run time. Figures only; the endurance test is the one that passes or fails.
#include <iostream>

#include "tests/logger/field_day_run.h"

int main() {
    vt::test::fieldday::FieldDay day(&std::cout);
    const vt::test::fieldday::Result r = day.run();
    vt::test::fieldday::print_summary(std::cout, r);
    return 0;
}
