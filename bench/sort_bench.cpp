// SPDX-License-Identifier: GPL-3.0-or-later
// How long SORT-VT takes to load, sort and print a full band file (9,999 contacts) to a file
// printer, and how much memory it needs. Prints its figures; asserts nothing.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "logfiles/log_files.h"
#include "printer/printer.h"
#include "sorter/sort_keys.h"
#include "sorter/sorter.h"
#include "tests/support/fake_machine.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Call signs in no particular order, the same on every run.
std::vector<std::string> band_records(int n) {
    std::vector<std::string> out;
    unsigned seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int i = 1; i <= n; ++i) {
        std::string call = "QQ";
        call += char('0' + next() % 10);
        for (int k = 0; k < 3; ++k) call += char('A' + next() % 26);
        out.push_back(vt::test::record(call, "2A-ON", "12:00"));
    }
    return out;
}

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

}  // namespace

int main() {
    const int n = vt::max_contacts;
    vt::test::FakeMachine m;
    m.tmp.write("ClubName.DAT", "\"Bench Radio Club\"\r\n");
    m.tmp.write("PresBand.DAT", "\"20-CW.BND\"\r\n");
    m.write_records("20-CW.BND", band_records(n));
    // The keys are read ahead while the tones play; let the tones run out after them.
    m.keys.keys_waiting = [] { return false; };
    m.keys.grace_seconds = 5;
    m.keys.type("x\r\r2");

    vt::FilePrinter printer(m.tmp.file("report.txt"));
    vt::Platform platform{m.screen, m.display, m.keys, m.speaker,
                          m.clock,  printer,   m.dir,  m.programs};
    auto start = clock_type::now();
    try {
        vt::Sorter(platform).run();
    } catch (const vt::test::ScriptDone&) {
        std::puts("the run did not reach the closing menu");
        return 1;
    }
    const double whole_ms = ms_since(start);
    printer.flush();

    // The sort alone, on the same keys.
    std::vector<std::string> table;
    auto records = band_records(n);
    for (int i = 1; i <= n; ++i) table.push_back(vt::make_sort_key(records[i - 1], i));
    start = clock_type::now();
    vt::sort_keys(table);
    const double sort_ms = ms_since(start);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long long report_bytes = m.dir.size("report.txt");
    std::printf("contacts                      %d\n", n);
    std::printf("load, sort and print (ms)     %.1f\n", whole_ms);
    std::printf("sort alone (ms)               %.2f\n", sort_ms);
    std::printf("report size (bytes)           %lld\n", report_bytes);
    std::printf("peak memory, ru_maxrss (KiB)  %ld\n", usage.ru_maxrss);
    return 0;
}
