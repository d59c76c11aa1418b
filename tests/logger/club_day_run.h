// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A whole Field Day of a club as the logger at STN1 sees it: 20 other stations log for 27
// hours, their band files arriving by rename every few seconds as the replication engine
// delivers them; one station is off the network for three hours and then arrives all at once;
// stations kill and correct contacts; one hostile station's files are a sparse terabyte, a
// folder of noise, a link and a FIFO by turns. The club is refreshed as the logger refreshes
// it (at every prompt); at every simulated hour its duplicate check, its totals and the club's
// start are compared with a model of what has arrived, and memory and open files are sampled.
//
// Time is simulated: the files are written as fast as the machine goes, so a run takes seconds.
// The replicas are on the disk (the benchmark's figures: real reads, real open files) or in the
// fake machine's folders in memory, whose clock moves with the simulated day, so the club's
// trust in a folder unchanged since it was listed is tried as on a quiet day.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "club/club.h"
#include "logfiles/log_files.h"
#include "tests/logger/field_day_run.h"
#include "tests/support/fake_folders.h"
#include "tests/support/fake_machine.h"

namespace vt::test::clubday {

inline constexpr int hours = 27;
inline constexpr int stations = 20;
inline constexpr int step_seconds = 15;  // a refresh and the replicas' deliveries
inline const char* const bands[] = {"20-CW", "40-SSB", "15-SSB"};
inline constexpr int off_station = 7, off_from_hour = 10, off_to_hour = 13;

struct HourFigures {
    int hour = 0, contacts = 0, arrived = 0;
    long rss_kib = 0, heap_bytes = 0;
    int fds = 0;
};

struct Result {
    std::vector<HourFigures> hours;
    std::vector<std::string> faults;
    int contacts = 0, kills = 0, corrections = 0, deliveries = 0, refreshes = 0, finds = 0;
    double wall_seconds = 0, cpu_seconds = 0;
    int fd_spread = 0;
    long heap_growth = 0;  // the most heap in use over the first hour's, in bytes
    int arrived = 0;       // contacts arrived at the end
};

// One station: what it has logged (its laptop's files) and what of it has arrived here.
struct Station {
    std::string name, path;
    std::vector<std::string> logged[3], arrived[3];
};

enum class Replicas { on_disk, in_memory };

class ClubDay {
  public:
    explicit ClubDay(Replicas where = Replicas::on_disk) {
        if (where == Replicas::in_memory) mem_ = std::make_unique<FakeFolders>(tmp_.path());
    }

    Result run() {
        const auto wall0 = std::chrono::steady_clock::now();
        const std::clock_t cpu0 = std::clock();
        write_file("CLUB.DAT", "\"Endurance Club\"\r\n");
        make_folder(tmp_.file("STN1"));
        write_file("STN1/StarTime.DAT", "64800\r\n");
        for (int s = 0; s < stations; ++s) {
            Station st;
            char name[16];
            std::snprintf(name, sizeof name, "S%02d", s + 2);
            st.name = name;
            st.path = tmp_.file(name);
            make_folder(st.path);
            deliver_file(st.path + "/STATION.DAT",
                         "\"" + st.name + "\"\r\n\"laptop-" + st.name + "\"\r\n");
            // S05 starts first, a minute before the others.
            deliver_file(st.path + "/StarTime.DAT", s == 3 ? "64740\r\n" : "64800\r\n");
            stations_.push_back(std::move(st));
        }
        // The club's start is the station's that started first: S05's file was written first.
        if (mem_) {
            mem_->set_modified(tmp_.file("S05/StarTime.DAT"), mem_->now_ns() - 60000000000LL);
        } else {
            const struct timespec earlier[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 60, 0}};
            ::utimensat(AT_FDCWD, tmp_.file("S05/StarTime.DAT").c_str(), earlier, 0);
        }
        make_folder(tmp_.file("EVIL9"));
        club_ = mem_ ? Club::of(tmp_.file("STN1"), *mem_) : Club::of(tmp_.file("STN1"));
        const int steps = hours * 3600 / step_seconds;
        for (int i = 1; i <= steps; ++i) {
            const int second = i * step_seconds;
            if (mem_) mem_->advance(step_seconds);
            log_and_deliver(i, second / 3600);
            if (i % 97 == 0) hostile(i / 97);
            club_->refresh();
            ++res_.refreshes;
            if (second % 3600 == 0) check_hour(second / 3600);
        }
        res_.wall_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        res_.cpu_seconds = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
        judge_resources();
        return res_;
    }

  private:
    TempDir tmp_;
    std::unique_ptr<FakeFolders> mem_;  // the replicas in memory; none: on the disk
    std::vector<Station> stations_;
    std::unique_ptr<Club> club_;
    Result res_;
    int serial_ = 0;
    long heap0_ = 0;

    void fault(const std::string& what) {
        if (res_.faults.size() < 40) res_.faults.push_back(what);
    }

    static std::string call_of(int station, int n) {
        char call[16];
        std::snprintf(call, sizeof call, "Q%02d%05d", station, n % 100000);
        return call;
    }

    void make_folder(const std::string& path) {
        if (mem_)
            mem_->make_folder(path);
        else
            std::filesystem::create_directory(path);
    }

    void write_file(const std::string& name, const std::string& bytes) {
        if (mem_)
            mem_->write(tmp_.file(name), bytes);
        else
            tmp_.write(name, bytes);
    }

    // As the replication engine delivers: a temporary file renamed over the old one.
    void deliver_file(const std::string& path, const std::string& bytes) {
        ++res_.deliveries;
        if (mem_) return mem_->replace(path, bytes);
        const std::string tmp = path + ".syncthing.tmp";
        {
            std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
            f << bytes;
        }
        std::filesystem::rename(tmp, path);
    }

    void log_and_deliver(int step, int hour) {
        // About 3,000 contacts a station over the day, each station in its turn.
        for (int k = 0; k < 3; ++k) {
            const int s = (step * 3 + k) % stations;
            Station& st = stations_[static_cast<size_t>(s)];
            const int b = (step / 240 + s) % 3;  // a band change every hour
            auto& file = st.logged[b];
            const int n = serial_++;
            ++res_.contacts;
            file.push_back(make_record(call_of(s, n), "2A-ON", "12:00").bytes());
            if (n % 211 == 0 && file.size() > 3) {
                file.pop_back();  // F6 at that station: the contact just logged killed
                ++res_.kills;
                --res_.contacts;
            }
            if (n % 307 == 0 && file.size() > 10) {
                file[file.size() / 2] =
                    make_record(call_of(s, n + 50000), "3A-NH", "12:01").bytes();
                ++res_.corrections;
            }
            const bool off = s == off_station && hour >= off_from_hour && hour < off_to_hour;
            if (off) continue;  // logged there, not here until the network is back
            for (int bb = 0; bb < 3; ++bb) {
                if (st.logged[bb] == st.arrived[bb]) continue;
                std::string bytes;
                for (const auto& r : st.logged[bb]) bytes += r;
                deliver_file(st.path + "/" + bands[bb] + ".BND", bytes);
                st.arrived[bb] = st.logged[bb];
            }
        }
    }

    // The hostile station by turns: a sparse terabyte, noise, a link, a FIFO, nothing.
    void hostile(int turn) {
        namespace fs = std::filesystem;
        std::error_code ec;
        const std::string f = tmp_.file("EVIL9/40-SSB.BND");
        if (mem_)
            mem_->remove(f);
        else
            fs::remove_all(f, ec);
        switch (turn % 5) {
            case 0:
                deliver_file(f, "");
                if (mem_)
                    mem_->truncate(f, 1100000000000LL);
                else
                    (void)!::truncate(f.c_str(), 1100000000000LL);
                break;
            case 1: {
                std::string noise(static_cast<size_t>(max_band_file_bytes), '\0');
                for (size_t i = 0; i < noise.size(); ++i)
                    noise[i] =
                        static_cast<char>((i * 2654435761u + static_cast<size_t>(turn)) >> 13);
                deliver_file(f, noise);
                break;
            }
            case 2:
                if (mem_)
                    mem_->make_link(f, "/etc/passwd");
                else
                    fs::create_symlink("/etc/passwd", f, ec);
                break;
            case 3:
                if (mem_)
                    mem_->make_fifo(f);
                else
                    ::mkfifo(f.c_str(), 0644);
                break;
            default:
                break;
        }
    }

    // What a fresh read of everything that has arrived holds: the counts and first finds.
    void check_hour(int hour) {
        std::map<std::string, int> want;
        int arrived = 0;
        for (const auto& st : stations_)
            for (int b = 0; b < 3; ++b)
                if (!st.arrived[b].empty()) {
                    want[std::string(bands[b]) + ".BND"] += static_cast<int>(st.arrived[b].size());
                    arrived += static_cast<int>(st.arrived[b].size());
                }
        // The hostile file counts as a fresh read counts it: noise of whole records only.
        const FolderAccess& where = mem_ ? *mem_ : real_folders();
        const auto es = where.status(tmp_.file("EVIL9/40-SSB.BND"), false);
        if (es && es->kind == EntryKind::file && !band_file_too_large(es->size) &&
            es->size >= record_size)
            want["40-SSB.BND"] += static_cast<int>(es->size / record_size);
        std::map<std::string, int> got = club_->counts();
        if (got != want)
            fault("hour " + std::to_string(hour) + ": the club counts " + text(got) +
                  ", what has arrived is " + text(want));
        // Every call of a sample of each station's files: found at its record where it has
        // arrived, not found where it was killed, corrected away or has not arrived yet.
        for (size_t s = 0; s < stations_.size(); ++s) {
            const Station& st = stations_[s];
            for (int b = 0; b < 3; ++b) {
                const auto& a = st.arrived[b];
                const auto& l = st.logged[b];
                for (size_t r = 0; r < l.size(); r += 37) {
                    const std::string call = l[r].substr(0, call_width);
                    const auto hit = club_->find(std::string(bands[b]) + ".BND", call);
                    ++res_.finds;
                    int want_number = 0;
                    for (size_t k = 0; k < a.size(); ++k)
                        if (a[k].compare(0, call_width, call) == 0) {
                            want_number = static_cast<int>(k + 1);
                            break;
                        }
                    const int got_number = hit && hit->station == st.name ? hit->number : 0;
                    if (got_number != want_number)
                        fault("hour " + std::to_string(hour) + ": " + call + " of " + st.name +
                              " found at " + std::to_string(got_number) + ", arrived at " +
                              std::to_string(want_number));
                }
            }
        }
        const auto start = club_->earliest_start();
        if (!start || start->seconds != 64740) fault("the club's start is not S05's");
        HourFigures h;
        h.hour = hour;
        h.contacts = res_.contacts;
        h.arrived = arrived;
        h.rss_kib = fieldday::rss_kib();
        // The club's heap: replicas in memory are the fake machine's, not the club's.
        h.heap_bytes = fieldday::heap_in_use_bytes() - (mem_ ? mem_->stored_bytes() : 0);
        h.fds = fieldday::open_fds();
        if (hour == 1) heap0_ = h.heap_bytes;
        res_.hours.push_back(h);
    }

    static std::string text(const std::map<std::string, int>& m) {
        std::string out;
        for (const auto& [k, n] : m) out += (out.empty() ? "" : " ") + k + "=" + std::to_string(n);
        return out;
    }

    void judge_resources() {
        if (res_.hours.empty()) return;
        int lo = res_.hours.front().fds, hi = lo;
        for (const auto& h : res_.hours) {
            lo = std::min(lo, h.fds);
            hi = std::max(hi, h.fds);
        }
        res_.fd_spread = hi - lo;
        for (const auto& h : res_.hours)
            res_.heap_growth = std::max(res_.heap_growth, h.heap_bytes - heap0_);
        res_.arrived = res_.hours.back().arrived;
    }
};

inline void print_summary(std::ostream& o, const Result& r) {
    o << "hour contacts arrived rss_kib heap_bytes fds\n";
    for (const auto& h : r.hours) {
        char line[160];
        std::snprintf(line, sizeof line, "%4d %8d %7d %7ld %10ld %3d\n", h.hour, h.contacts,
                      h.arrived, h.rss_kib, h.heap_bytes, h.fds);
        o << line;
    }
    char line[400];
    std::snprintf(line, sizeof line,
                  "club: %d stations, %d contacts (%d kills, %d corrections), %d deliveries by "
                  "rename, %d refreshes, %d duplicate checks against the model; %.2f s wall, "
                  "%.2f s CPU; open files spread %d, heap growth %ld bytes (%d contacts arrived)\n",
                  stations, r.contacts, r.kills, r.corrections, r.deliveries, r.refreshes, r.finds,
                  r.wall_seconds, r.cpu_seconds, r.fd_spread, r.heap_growth, r.arrived);
    o << line;
    for (const std::string& f : r.faults) o << "FAULT " << f << "\n";
}

}  // namespace vt::test::clubday
