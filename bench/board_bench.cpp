// SPDX-License-Identifier: GPL-3.0-or-later
// The club board: the figures of 20 stations of 3,000 contacts each, read the first time and
// refreshed with nothing or one contact new; the size of the page and the figures for a club
// of 10,000 contacts; and the board's CPU and memory while 50 pages ask for the figures at
// once, for as long as the benchmark runs.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "club/board_figures.h"
#include "club/board_page.h"
#include "club/board_server.h"
#include "tests/support/fake_machine.h"

namespace {

namespace fs = std::filesystem;

// The contest's start, 18:00 UTC, and a moment 23 hours on.
std::time_t at(int hour) {
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 5;
    tm.tm_mday = 27;
    tm.tm_hour = hour;
    return ::timegm(&tm);
}

struct Club {
    vt::test::TempDir tmp;
    Club(int stations, int contacts) {
        tmp.write("CLUB.DAT", "\"Bench Club\"\r\n");
        const char* bands[] = {"40-SSB", "20-CW", "15-SSB", "80-CW", "20-DIG"};
        for (int s = 1; s <= stations; ++s) {
            const std::string dir = station(s);
            fs::create_directory(dir);
            std::ofstream(dir + "/StarTime.DAT") << " 64800 \r\n";
            for (int b = 0; b < 5; ++b) {
                std::ofstream f(dir + "/" + bands[b] + ".BND", std::ios::binary);
                const int n = contacts / 5;
                for (int i = 0; i < n; ++i) {
                    char call[16], time[8];
                    std::snprintf(call, sizeof call, "Q%02d%c%04d", s, 'A' + b, i);
                    // Spread over the day from 18:00 on.
                    const int minute = (18 * 60 + i * 1380 / n) % 1440;
                    std::snprintf(time, sizeof time, "%02d:%02d", minute / 60, minute % 60);
                    f << vt::test::record(call, "2A-ON", time);
                }
            }
        }
    }
    std::string station(int s) const { return tmp.path() + "/STN" + std::to_string(s); }
    void add(int s, int i) const {
        char call[16];
        std::snprintf(call, sizeof call, "N%02d%05d", s, i);
        std::ofstream(station(s) + "/40-SSB.BND", std::ios::binary | std::ios::app)
            << vt::test::record(call, "1A-ON", "16:59");
    }
};

void BM_BoardFirstRead(benchmark::State& state) {
    Club club(20, 3000);
    for (auto _ : state) {
        vt::BoardReader board(club.tmp.path());
        benchmark::DoNotOptimize(board.refresh(at(17)));
    }
    state.SetLabel("20 stations x 3,000 contacts");
}
BENCHMARK(BM_BoardFirstRead)->Unit(benchmark::kMillisecond);

void BM_BoardRefresh(benchmark::State& state) {
    const bool one_new = state.range(0) == 1;
    Club club(20, 3000);
    vt::BoardReader board(club.tmp.path());
    board.refresh(at(17));
    int n = 0;
    for (auto _ : state) {
        if (one_new) {
            state.PauseTiming();
            club.add(1 + n % 20, n);
            ++n;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(board.refresh(at(17)));
    }
    state.SetLabel(one_new ? "one contact new (the refresh target: under 50 ms)" : "nothing new");
}
BENCHMARK(BM_BoardRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BoardPageSize(benchmark::State& state) {
    Club club(10, 10000 / 10);
    vt::BoardReader board(club.tmp.path());
    size_t page = 0, json = 0;
    for (auto _ : state) {
        const vt::BoardFigures f = board.refresh(at(17));
        page = vt::board_page(f.club).size();
        json = vt::board_json(f).size();
    }
    state.counters["page_bytes"] = static_cast<double>(page);
    state.counters["json_bytes"] = static_cast<double>(json);
    state.counters["both_kB"] = static_cast<double>(page + json) / 1024;
    state.SetLabel("10,000 contacts (target: under 200 kB)");
}
BENCHMARK(BM_BoardPageSize)->Iterations(3);

// CPU seconds and resident kB of process `pid`, from /proc.
std::pair<double, long> usage(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    long rss = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) rss = std::stol(line.substr(6));
    return {ticks / static_cast<double>(::sysconf(_SC_CLK_TCK)), rss};
}

// The board in a process of its own, 50 pages asking it every 250 ms (four times as often as
// the page does), one request per connection as the board answers them. Reported: the board's
// CPU share and memory in the first and the last of the seconds measured.
void BM_BoardFiftyPages(benchmark::State& state) {
    Club club(20, 3000);
    int ports[2];
    if (::pipe(ports) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ports[0]);
        vt::BoardServer server(club.tmp.path());
        int port = server.bind("127.0.0.1", 0);
        if (::write(ports[1], &port, sizeof port) != sizeof port) ::_exit(1);
        server.run();
        ::_exit(0);
    }
    ::close(ports[1]);
    int port = 0;
    if (::read(ports[0], &port, sizeof port) != sizeof port) {
        state.SkipWithError("the board did not start");
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return;
    }
    ::close(ports[0]);

    std::atomic<bool> stop{false};
    std::atomic<long> answered{0}, failed{0};
    std::vector<std::thread> pages;
    for (int i = 0; i < 50; ++i)
        pages.emplace_back([&] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(5, 0);
            std::string etag;
            while (!stop) {
                auto r = etag.empty() ? c.Get("/club.json")
                                      : c.Get("/club.json", {{"If-None-Match", etag}});
                if (r && (r->status == 200 || r->status == 304)) {
                    ++answered;
                    if (r->status == 200) etag = r->get_header_value("ETag");
                } else {
                    ++failed;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        });
    std::vector<std::pair<double, long>> samples;
    for (auto _ : state) {
        samples.clear();
        samples.push_back(usage(child));
        for (int s = 0; s < 6; ++s) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            samples.push_back(usage(child));
        }
    }
    stop = true;
    for (auto& t : pages) t.join();
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    const size_t n = samples.size();
    state.counters["cpu_first_s_%"] = 100 * (samples[1].first - samples[0].first);
    state.counters["cpu_last_s_%"] = 100 * (samples[n - 1].first - samples[n - 2].first);
    state.counters["rss_first_kB"] = static_cast<double>(samples[1].second);
    state.counters["rss_last_kB"] = static_cast<double>(samples[n - 1].second);
    state.counters["answered"] = static_cast<double>(answered);
    state.counters["failed"] = static_cast<double>(failed);
    state.SetLabel("50 pages polling a 20 x 3,000 club");
}
BENCHMARK(BM_BoardFiftyPages)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
