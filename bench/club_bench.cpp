// SPDX-License-Identifier: GPL-3.0-or-later
// The club's duplicate check at a call-sign prompt: 20, 200 and 2,000 other stations (the first
// of 3,000 contacts each, the others of 300: the club's contacts grow less than its stations),
// read once, then refreshed at every prompt with nothing or one contact new.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "club/club.h"
#include "tests/support/fake_machine.h"

namespace {

namespace fs = std::filesystem;

struct ClubFolder {
    vt::test::TempDir tmp;
    std::string own;
    ClubFolder(int stations, int contacts) : own(tmp.path() + "/STN0") {
        tmp.write("CLUB.DAT", "\"Bench Club\"\r\n");
        fs::create_directory(own);
        const char* bands[] = {"40-SSB", "20-CW", "15-SSB", "80-CW", "20-SSB"};
        for (int s = 1; s <= stations; ++s) {
            const std::string dir = tmp.path() + "/STN" + std::to_string(s);
            fs::create_directory(dir);
            for (int b = 0; b < 5; ++b) {
                std::ofstream f(dir + "/" + bands[b] + ".BND", std::ios::binary);
                for (int i = 0; i < contacts / 5; ++i) {
                    char call[32];
                    std::snprintf(call, sizeof call, "%04d%c%03d", s % 10000, 'A' + b, i % 1000);
                    f << vt::test::record(call, "2A-ON", "12:00");
                }
            }
        }
        // Files written within the file system's clock tick are read again at every refresh
        // until they are older: a club at work is measured, not one just copied in.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    }
};

int contacts_of(int stations) {
    return stations <= 20 ? 3000 : 300;
}

void BM_ClubCheckAtAPrompt(benchmark::State& state) {
    const int stations = static_cast<int>(state.range(0));
    ClubFolder club(stations, contacts_of(stations));
    auto c = vt::Club::of(club.own);
    c->refresh();
    int found = 0;
    for (auto _ : state) {
        c->refresh();
        found += c->find("40-SSB.BND", "0007A123").has_value();
        found += c->find("40-SSB.BND", "QQ9ZZ   ").has_value();
    }
    benchmark::DoNotOptimize(found);
    state.counters["stations"] = stations;
    state.counters["contacts"] = stations * contacts_of(stations);
}
BENCHMARK(BM_ClubCheckAtAPrompt)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

// As the replication engine delivers it: the file with one more contact, renamed over the old.
void BM_ClubCheckWithOneNewContact(benchmark::State& state) {
    const int stations = static_cast<int>(state.range(0));
    ClubFolder club(stations, contacts_of(stations));
    auto c = vt::Club::of(club.own);
    c->refresh();
    const std::string file = club.tmp.path() + "/STN3/40-SSB.BND";
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            fs::copy_file(file, file + ".tmp", fs::copy_options::overwrite_existing);
            std::ofstream f(file + ".tmp", std::ios::binary | std::ios::app);
            char call[16];
            std::snprintf(call, sizeof call, "N%07d", n++ % 10000000);
            f << vt::test::record(call, "1A-NH", "12:01");
        }
        fs::rename(file + ".tmp", file);
        state.ResumeTiming();
        c->refresh();
        benchmark::DoNotOptimize(c->find("40-SSB.BND", "N0000000"));
    }
}
BENCHMARK(BM_ClubCheckWithOneNewContact)
    ->Arg(20)
    ->Arg(200)
    ->Arg(2000)
    ->Unit(benchmark::kMicrosecond);

void BM_ClubFirstRead(benchmark::State& state) {
    const int stations = static_cast<int>(state.range(0));
    ClubFolder club(stations, contacts_of(stations));
    for (auto _ : state) {
        auto c = vt::Club::of(club.own);
        c->refresh();
        benchmark::DoNotOptimize(c->counts());
    }
}
BENCHMARK(BM_ClubFirstRead)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
