// SPDX-License-Identifier: GPL-3.0-or-later
// Loading one sort key per contact into the table, with progress in the loading box, and the
// sort itself.
#include "base/format.h"
#include "screen/frames.h"
#include "sorter/sort_keys.h"
#include "sorter/sorter.h"

namespace vt {

Sorter::Stage Sorter::load_and_sort() {
    const SortColours& c = st_.colours;
    const int n = st_.contacts;
    fg(c.note);
    shade_run(6, 16, 49);
    shade_sides(7, 12, 16, 64);
    shade_run(12, 16, 49);
    at(8, 25, std::string(35, ' '));

    // The band file holds at most max_contacts records here (the prompt refused more), so the
    // table never grows past its limit.
    st_.table.clear();
    for (int i = 1; i <= n; ++i) {
        ContactRecord rec = st_.band->read_record(i);
        st_.table.add(make_sort_key(rec.call, i));
        screen_.locate(8, 29);
        fg(c.heading);
        screen_.print("Loading ");
        screen_.print(using_commas(i, 5));
        screen_.print("  ");
        screen_.print(key_call(st_.table.key(i)));
        console_.show_progress();
    }
    console_.tone(2500, 5);
    fg(c.note);
    at(9, 29, "Total contacts = ");
    screen_.print(using_commas(n, 5));
    st_.pages = page_count(n);
    at(10, 29, "Sort started at..");
    screen_.print(p_.clock.time_text());
    fg(c.heading);
    at(11, 29, "< Sorting S T A N D B Y >");
    console_.show();  // the sort waits for nothing

    st_.table.sort();

    console_.tone(3000, 5);
    at(11, 17, std::string(42, ' '));
    fg(c.alert);
    at(11, 29, "Sort ended at ...");
    screen_.print(p_.clock.time_text());
    return Stage::checklist;
}

}  // namespace vt
