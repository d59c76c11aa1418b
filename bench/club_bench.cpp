// The club's duplicate check at a call-sign prompt: 20 other stations of 3,000 contacts each,
// read once, then refreshed at every prompt with nothing or one contact new.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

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
                    char call[16];
                    std::snprintf(call, sizeof call, "Q%02d%c%04d", s, 'A' + b, i);
                    f << vt::test::record(call, "2A-ON", "12:00");
                }
            }
        }
    }
};

void BM_ClubCheckAtAPrompt(benchmark::State& state) {
    ClubFolder club(20, 3000);
    auto c = vt::Club::of(club.own);
    c->refresh();
    int found = 0;
    for (auto _ : state) {
        c->refresh();
        found += c->find("40-SSB.BND", "Q07A0123").has_value();
        found += c->find("40-SSB.BND", "QQ9ZZ   ").has_value();
    }
    benchmark::DoNotOptimize(found);
    state.counters["stations"] = 20;
    state.counters["contacts"] = 20 * 3000;
}
BENCHMARK(BM_ClubCheckAtAPrompt)->Unit(benchmark::kMicrosecond);

void BM_ClubCheckWithOneNewContact(benchmark::State& state) {
    ClubFolder club(20, 3000);
    auto c = vt::Club::of(club.own);
    c->refresh();
    const std::string file = club.tmp.path() + "/STN3/40-SSB.BND";
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::ofstream f(file, std::ios::binary | std::ios::app);
            char call[16];
            std::snprintf(call, sizeof call, "N%07d", n++ % 10000000);
            f << vt::test::record(call, "1A-NH", "12:01");
        }
        state.ResumeTiming();
        c->refresh();
        benchmark::DoNotOptimize(c->find("40-SSB.BND", "N0000000"));
    }
}
BENCHMARK(BM_ClubCheckWithOneNewContact)->Unit(benchmark::kMicrosecond);

void BM_ClubFirstRead(benchmark::State& state) {
    ClubFolder club(20, 3000);
    for (auto _ : state) {
        auto c = vt::Club::of(club.own);
        c->refresh();
        benchmark::DoNotOptimize(c->counts());
    }
}
BENCHMARK(BM_ClubFirstRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
