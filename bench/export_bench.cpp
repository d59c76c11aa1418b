// SPDX-License-Identifier: GPL-3.0-or-later
// How long vt-export takes over a club's Field Day (6 stations, 10 band files each, 1,000
// contacts a band file: 60,000 contacts) and how much memory it needs per contact. Reports its
// figures; asserts nothing.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "export/cli.h"
#include "logfiles/log_files.h"

// Every allocation counted, so the peak of one export can be read apart from what the process
// held before it.
namespace {
std::atomic<long long> live_bytes{0}, peak_bytes{0};

void counted(void* p) {
    long long now = live_bytes += static_cast<long long>(malloc_usable_size(p));
    long long peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
}
}  // namespace

// These are the program's operator new and delete, malloc and free underneath: the pairing
// the compiler warns of is the one intended.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    counted(p);
    return p;
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    if (!p) return;
    live_bytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;

constexpr int stations = 6, bands_per_station = 10, contacts_per_band = 1000;
constexpr int contacts = stations * bands_per_station * contacts_per_band;

const char* const band_names[bands_per_station] = {
    "80-CW.BND",  "40-CW.BND",  "40-SSB.BND", "20-CW.BND", "20-SSB.BND",
    "20-FT8.BND", "15-SSB.BND", "10-SSB.BND", "6-SSB.BND", "2-FM.BND"};

// A club folder with its stations, each band worked through the 24 hours from 18:00 UTC.
struct Club {
    std::string path;
    Club() {
        std::string tmpl = (fs::temp_directory_path() / "vt-export-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        path = tmpl;
        std::ofstream(path + "/CLUB.DAT") << "\"Bench Radio Club\"\r\n";
        unsigned seed = 12345;
        auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
        for (int s = 1; s <= stations; ++s) {
            std::string st = path + "/STN" + std::to_string(s);
            fs::create_directories(st);
            std::ofstream(st + "/STATION.DAT")
                << "\"STN" << s << "\"\r\n\"LAPTOP-" << s << "\"\r\n";
            std::ofstream(st + "/StarTime.DAT") << "64800\r\n";
            for (const char* band : band_names) {
                std::string bytes;
                for (int i = 0; i < contacts_per_band; ++i) {
                    std::string call = "QQ";
                    call += char('0' + next() % 10);
                    for (int k = 0; k < 3; ++k) call += char('A' + next() % 26);
                    int minute = (18 * 60 + i * 1440 / contacts_per_band) % 1440;
                    char time[8];
                    std::snprintf(time, sizeof time, "%02d:%02d", minute / 60, minute % 60);
                    bytes += vt::make_record(call, "2A-CT", time).bytes();
                }
                std::ofstream(st + "/" + band, std::ios::binary) << bytes;
            }
        }
    }
    ~Club() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const Club& club() {
    static Club c;
    return c;
}

struct NullBuffer : std::streambuf {
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void export_club(benchmark::State& state, const char* command) {
    const Club& c = club();
    NullBuffer null;
    std::ostream out(&null), err(&null);
    std::vector<std::string> args = {command, "--dir",        c.path,      "--call",
                                     "QQ1FD", "--class",      "6A",        "--section",
                                     "NH",    "--start-date", "2024-06-22"};
    long long most = 0;
    for (auto _ : state) {
        long long before = live_bytes.load();
        peak_bytes = before;
        int status = vt::run_export(args, out, err, 0);
        if (status != vt::exit_complete) state.SkipWithError("the export failed");
        most = std::max(most, peak_bytes.load() - before);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.SetItemsProcessed(state.iterations() * contacts);
    state.counters["contacts"] = contacts;
    state.counters["peak_heap_bytes_per_contact"] = static_cast<double>(most) / contacts;
    state.counters["peak_heap_MB"] = static_cast<double>(most) / 1e6;
    state.counters["process_maxrss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

void BM_ExportCabrillo(benchmark::State& s) {
    export_club(s, "cabrillo");
}
void BM_ExportAdif(benchmark::State& s) {
    export_club(s, "adif");
}
void BM_ExportSummary(benchmark::State& s) {
    export_club(s, "summary");
}

BENCHMARK(BM_ExportCabrillo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportAdif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSummary)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
