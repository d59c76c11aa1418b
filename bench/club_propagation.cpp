// SPDX-License-Identifier: GPL-3.0-or-later
// Time from a contact's record on stable storage at one laptop to its being found as a
// duplicate at another: writes N records into STATION_A's band file the way the logger does
// and polls, as the logger at the other laptop would at its prompt, until each is found there.
// Usage: club_propagation OWN_STATION_OF_A STATION_OF_B [N]; run by bench/club_propagation.sh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "club/club.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s STATION_FOLDER_A STATION_FOLDER_B [N]\n", argv[0]);
        return 2;
    }
    const int n = argc > 3 ? std::atoi(argv[3]) : 100;
    vt::ContestDir a(argv[1]);
    auto b = vt::Club::of(argv[2]);
    if (!b) {
        std::fprintf(stderr, "%s is no station folder of a club\n", argv[2]);
        return 2;
    }
    std::vector<double> seconds;
    vt::BandFile file(a, "40-SSB.BND");
    int records = file.record_count();
    for (int i = 0; i < n; ++i) {
        char call[16];
        std::snprintf(call, sizeof call, "QP%04d", i);
        file.write_record(++records, vt::make_record(call, "2A-ON", "12:00"));
        const auto t0 = std::chrono::steady_clock::now();
        for (;;) {
            b->refresh();
            if (b->find("40-SSB.BND", vt::fit(call, 8))) break;
            if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(60)) {
                std::fprintf(stderr, "%s never arrived\n", call);
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        // A contact every few seconds at most, as operators log them, not a burst.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("contacts %d  median %.2f s  90%% %.2f s  max %.2f s\n", n, seconds[n / 2],
                seconds[n * 9 / 10], seconds.back());
    return 0;
}
