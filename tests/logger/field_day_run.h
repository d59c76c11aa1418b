// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A whole Field Day on the fake machine, for the endurance test (which asserts on it) and the
// endurance program (which prints its figures): 27 hours of clock from 18:00 UTC, 5,000
// contacts over ten bands with a band change every hour, midnight crossed, the clock set twice,
// the printer switched on and off, a restart every three hours (a new logger on the same
// folder). At every hour the screen is compared with a model worked out from the contacts
// logged and their times, every band file with what was typed, and the process's memory and
// open files are sampled.
//
// The fake clock only moves while the program waits, so the 27 hours take seconds. Sound is
// switched off after every start: keys then take one clock tick each and the model knows, to
// the tick, when each contact and each restart of the last-contact timer happened.
#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/timebase.h"
#include "clock/clock.h"
#include "logfiles/log_files.h"
#include "logger/logger.h"
#include "tests/support/fake_machine.h"

#if defined(__SANITIZE_ADDRESS__)
#define VT_FIELD_DAY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VT_FIELD_DAY_SANITIZED 1
#endif
#endif

namespace vt::test::fieldday {

inline constexpr int hours = 27;
inline constexpr int band_count = 10;
inline const char* const bands[band_count] = {"160-CW", "80-CW",  "40-CW",  "20-CW",  "15-CW",
                                              "10-CW",  "80-SSB", "40-SSB", "20-SSB", "15-SSB"};
inline constexpr double start_of_day = 18 * 3600.0;  // the contest starts at 18:00 UTC

// Contacts in each hour: a slow start, so the projection and its bar show for the first
// hours, then a big station's pace to 5,000.
inline int contacts_in_hour(int h) {
    if (h < 7) return 20 + 10 * h;  // 20 ... 80: 350 in the first seven hours
    return h < 17 ? 233 : 232;      // 4,650 in the other twenty
}

// The process as the operating system sees it.
inline long rss_kib() {
    std::ifstream f("/proc/self/statm");
    long size = 0, resident = 0;
    f >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
// Both the heap proper and the blocks malloc maps on their own (large ones, such as the call
// table, until its threshold moves up past them).
inline long heap_in_use_bytes() {
    struct mallinfo2 mi = mallinfo2();
    return static_cast<long>(mi.uordblks + mi.hblkhd);
}
inline int open_fds() {
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    int n = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n - 1;  // not the one reading the folder
}

struct HourFigures {
    int hour = 0;
    std::string clock, band;  // the program's clock and band at the sample
    int contacts_hour = 0, contacts_total = 0;
    long rss_kib = 0, heap_bytes = 0;
    int fds = 0;
};

struct Result {
    std::vector<HourFigures> hours;
    std::vector<std::string> faults;
    int contacts = 0, duplicates_refused = 0, restarts = 0, printed_lines = 0, checks = 0;
    int looks = 0;  // times the screen was compared with the model
    double wall_seconds = 0, cpu_seconds = 0;
    bool memory_checked = true;
    long heap_spread_bytes = 0, rss_growth_kib = 0;
    int fd_spread = 0;
};

// Flat means: from the second hour on, heap in use within this band and resident memory
// growing by no more than this; open files the same at every hour.
inline constexpr long heap_bound_bytes = 64 * 1024;
inline constexpr long rss_bound_kib = 1024;

// What rows 13-14 must show, from the contacts and the restarts of the last-contact timer.
//   Time since the last contact: counts from the contact, on across midnight. A band load and a
//   clock set start its seconds again and keep the whole minutes shown; while the band has no
//   contact the display stands still, and the first contact then takes the time last shown.
//   Average: the intervals of the window plus the time since the last contact, over the
//   window's intervals plus one. A minute mark counts at a contact a minute or more after the
//   previous mark (marks start at each band load); a new window starts after the contact that
//   makes the 60th mark or the 500th interval.
struct RateModel {
    bool running = false;  // the band has a contact: the display is kept up to date
    double from = 0;       // where the seconds count from
    int kept = 0;          // whole minutes kept, in seconds
    int shown = 0;         // total seconds as last shown
    double sum = 0;
    int intervals = 0, marks = 0;
    double mark_time = 0;

    static double since(double a, double b) { return b - a < 0 ? b - a + seconds_per_day : b - a; }
    int at(double t) const { return kept + static_cast<int>(std::floor(since(from, t))); }
    void show(double t) {
        if (running) shown = at(t);
    }
    void program_start(double r, bool band_has_contacts) {
        *this = RateModel{};
        running = band_has_contacts;
        from = r;
        mark_time = r;
    }
    // A band load or clock set at `r`, the display last brought up at `l`.
    void restart(double l, double r) {
        show(l);
        kept = shown / 60 * 60;
        from = r;
    }
    void band_load(double l, double r, bool band_has_contacts) {
        restart(l, r);
        running = band_has_contacts;
        mark_time = r;
    }
    void contact(double t) {
        show(t);
        if (since(mark_time, t) >= 60) {
            ++marks;
            mark_time = t;
        }
        sum += shown;
        ++intervals;
        if (marks >= 60 || intervals >= 500) {
            marks = 0;
            intervals = 0;
            sum = 0;
        }
        running = true;
        from = t;
        kept = 0;
        shown = 0;
    }
    double average(double t) const { return (sum + at(t)) / (intervals + 1); }
};

struct Contact {
    int band = 0;
    std::string call, typed_call, typed_section, section, hhmm;
    double planned = 0, t = 0;
    bool printed = false;
    int number = 0;  // on its band
};

enum class Op { contact, duplicate, check, look, band_change, clock_set, printer, restart, end };

struct Step {
    Op op;
    double at;  // seconds after the start of the contest
    int arg;    // contact index, hour, band, clock change in seconds, clean restart
};

inline std::string call_sign(int i) {
    static const char* const prefixes[] = {"K", "W", "N", "AA", "KB", "WA", "VE", "KD", "AB", "NQ"};
    std::string c = prefixes[i % 10];
    c += static_cast<char>('0' + i / 10 % 10);
    int k = i / 100;
    if (k % 3 == 0) {
        int v = k * 13;
        c += static_cast<char>('A' + v / 26 % 26);
        c += static_cast<char>('A' + v % 26);
    } else {
        int v = k * 337 + 1000;
        c += static_cast<char>('A' + v / 676 % 26);
        c += static_cast<char>('A' + v / 26 % 26);
        c += static_cast<char>('A' + v % 26);
    }
    return c;
}

inline std::string lower(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

inline std::string typed_band(int b) {
    std::string t;
    for (char ch : std::string(bands[b]))
        if (ch != '-') t += ch;
    return lower(t);
}

class FieldDay {
  public:
    FakeMachine m;
    std::optional<Logger> logger;
    Result res;

    explicit FieldDay(std::ostream* out = nullptr) : out_(out) {
        m.keys.keys_waiting = [this] { return logger && logger->console().keys_pending(); };
    }

    Result run() {
        auto wall0 = std::chrono::steady_clock::now();
        std::clock_t cpu0 = std::clock();
        plan();
        m.clock.set(start_of_day);
        steady0_ = m.clock.steady_seconds();
        m.tmp.write("ClubName.DAT", "\"Endurance Club\"\r\n");
        m.tmp.write("PresBand.DAT", std::string("\"") + bands[0] + ".BND\"\r\n");
        m.tmp.write("StarTime.DAT", state_number_text(start_of_day) + "\r\n");
        write_band_listing(m.dir, "DIR-FILE");
        band_ = 0;
        res.hours.reserve(hours + 1);
        for (;;) {
            start_program();
            restart_due_ = false;
            bool returned = false;
            try {
                logger->run();
                returned = true;
            } catch (const ScriptDone&) {
            } catch (const EndProgram& e) {
                fault("the logger ended with status " + std::to_string(e.exit_status));
                break;
            }
            if (finished_) {
                if (!returned) fault("the logger did not quit at END");
                break;
            }
            if (!restart_due_) {
                fault("the logger stopped before the end of the contest");
                break;
            }
            if (clean_restart_ && !returned) fault("the logger did not quit at END before restart");
            check_band_files("at restart " + std::to_string(res.restarts + 1));
            ++res.restarts;
            logger.reset();
        }
        logger.reset();
        check_band_files("at the end");
        res.wall_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        res.cpu_seconds = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
        judge_resources();
        return res;
    }

  private:
    std::ostream* out_;
    std::vector<Step> steps_;
    std::vector<Contact> contacts_;
    size_t next_step_ = 0;
    double steady0_ = 0;
    int band_ = 0;
    int band_contacts_[band_count] = {};
    int last_on_band_[band_count] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int contacts_this_hour_ = 0;
    int logged_ = 0;
    bool printer_on_ = false;
    bool finished_ = false, restart_due_ = false, clean_restart_ = false;
    bool next_start_printer_ = false;
    double first_contact_ = -1;  // the program's timer at the first contact
    double first_contact_elapsed_ = 0;
    // A program start loads the band during its start-up sweep, known to within a quarter
    // second: the model runs twice, from either end.
    RateModel early_, late_;
    double l_ = 0;  // when the display was last brought up before a band or clock key
    bool projection_drawn_ = false;  // since the program started
    std::vector<int> to_print_;      // contacts logged with the printer on, not yet checked

    double elapsed() { return m.clock.steady_seconds() - steady0_; }
    std::string now_text() { return m.clock.time_text(); }
    std::string since_start_text() {
        int s = static_cast<int>(std::lround(elapsed()));
        return std::to_string(s / 3600) + ":" + two_digits(s / 60 % 60) + ":" + two_digits(s % 60);
    }

    void fault(const std::string& what) {
        if (res.faults.size() < 60)
            res.faults.push_back("[" + since_start_text() + " into the contest, clock " +
                                 now_text() + "] " + what);
    }

    void plan() {
        int i = 0;
        contacts_.reserve(5000);
        to_print_.reserve(5000);
        for (int h = 0; h < hours; ++h) {
            int n = contacts_in_hour(h);
            // Two breaks before a band change (meals): the time since the last contact then
            // runs into minutes across the change.
            const double span = h == 11 ? 3000 : h == 20 ? 3300 : 3600;
            double gap = (span - 60) / n;
            for (int j = 0; j < n; ++j, ++i) {
                Contact c;
                c.band = h % band_count;
                c.call = call_sign(i);
                c.typed_call = i % 3 == 0 ? lower(c.call) : c.call;
                static const char* const sections[] = {"ON",  "ORG", "SV", "EMA", "WWA", "STX",
                                                       "NFL", "MI",  "QC", "SDG", "AZ",  "NLI"};
                std::string cls = std::to_string(1 + i * 7 % 30) + "ABCDEF"[i % 6];
                c.typed_section = cls + sections[i % 12];
                if (i % 4 == 1) c.typed_section = lower(c.typed_section);
                c.section = cls + "-" + sections[i % 12];
                c.planned = h * 3600.0 + 40 + j * gap;
                contacts_.push_back(c);
                steps_.push_back({Op::contact, c.planned, i});
            }
            if (h > 0) {
                steps_.push_back({Op::check, h * 3600.0, h});
                steps_.push_back({Op::band_change, h * 3600.0 + 5, h % band_count});
            }
            steps_.push_back({Op::duplicate, h * 3600.0 + 1207, h});
            // The screen also between the hours: after the band change, and at a time of the
            // hour that moves from hour to hour (after the restarts too).
            if (h > 0) steps_.push_back({Op::look, h * 3600.0 + 25, h});
            steps_.push_back({Op::look, h * 3600.0 + 1800 + 7 + 11 * h, h});
            if (h % 3 == 2) steps_.push_back({Op::restart, h * 3600.0 + 1800, h / 3 % 2 == 0});
        }
        steps_.push_back({Op::check, hours * 3600.0, hours});
        steps_.push_back({Op::end, hours * 3600.0 + 2, 0});
        // Clock: seven and a half minutes fast at 20:10, then two minutes ten back at 06:20.
        steps_.push_back({Op::clock_set, 2 * 3600.0 + 600, 450});
        steps_.push_back({Op::clock_set, 12 * 3600.0 + 1200, -130});
        steps_.push_back({Op::look, 2 * 3600.0 + 615, 2});
        steps_.push_back({Op::look, 12 * 3600.0 + 1215, 12});
        // Midnight on the program's clock (which is 450 s fast by then): just after, and later.
        const double midnight = 6 * 3600.0 - 450;
        steps_.push_back({Op::look, midnight + 3, 5});
        steps_.push_back({Op::look, midnight + 30, 5});
        // The printer: on 19:30 to 22:15 (a restart in between asks for it), 07:20 to 09:10.
        steps_.push_back({Op::printer, 1 * 3600.0 + 1800, 1});
        steps_.push_back({Op::printer, 4 * 3600.0 + 900, 0});
        steps_.push_back({Op::printer, 13 * 3600.0 + 1200, 1});
        steps_.push_back({Op::printer, 15 * 3600.0 + 600, 0});
        std::stable_sort(steps_.begin(), steps_.end(),
                         [](const Step& a, const Step& b) { return a.at < b.at; });
    }

    void start_program() {
        logger.emplace(m.platform, color_variant());
        // The start-up questions: the printer as it was, the clock is right. The band is loaded
        // during the sweep after the second answer.
        const bool printer = next_start_printer_;
        m.keys.type(printer ? "y" : "\r").pause(1).type("\r").then([this, printer] {
            double a = m.clock.timer();
            bool has = band_contacts_[band_] > 0;
            early_.program_start(a, has);
            late_.program_start(a + 0.25, has);
            printer_on_ = printer;
            projection_drawn_ = false;
        });
        m.keys.pause(1).fkey(5).then([this] { next(); });
    }

    void next() {
        if (next_step_ >= steps_.size()) return;
        const Step s = steps_[next_step_++];
        m.keys.pause(std::max(s.at - elapsed(), 0.1));
        m.keys.then([this, s] { perform(s); });
    }

    void perform(const Step& s) {
        switch (s.op) {
            case Op::contact: {
                const Contact& c = contacts_[s.arg];
                if (c.band != band_) fault("contact " + c.call + " planned for another band");
                m.keys.type(c.typed_call + "\r" + c.typed_section + "\r");
                m.keys.then([this, i = s.arg] { logged(i); });
                break;
            }
            case Op::duplicate: {
                int p = last_on_band_[band_];
                if (p < 0) break;
                m.keys.type(lower(contacts_[p].call) + "\r").pause(1.5).type(" ").pause(0.5);
                m.keys.then([this] {
                    if (m.at(11, 40, 1) != std::string(1, char(26)))
                        fault("a duplicate call was not refused: the call prompt is not back");
                    else
                        ++res.duplicates_refused;
                });
                break;
            }
            case Op::check:
                check_hour(s.arg);
                break;
            case Op::look:
                check_screen();
                break;
            case Op::band_change: {
                l_ = m.clock.timer();
                m.keys.fkey(3).type("y" + typed_band(s.arg) + "\r");
                m.keys.then([this, b = s.arg] {
                    double r = m.clock.timer();
                    bool has = band_contacts_[b] > 0;
                    early_.band_load(l_, r, has);
                    late_.band_load(l_, r, has);
                    band_ = b;
                });
                break;
            }
            case Op::clock_set: {
                l_ = m.clock.timer();
                int target =
                    (static_cast<int>(std::floor(m.clock.now())) + s.arg + seconds_per_day) %
                    seconds_per_day;
                std::string digits = clock_text(target);
                digits.erase(std::remove(digits.begin(), digits.end(), ':'), digits.end());
                m.keys.fkey(4).type(digits + "\r");
                m.keys.then([this, target] {
                    double r = m.clock.timer();
                    // The clock shows the time typed, plus the moment the typing took.
                    double off = RateModel::since(target, m.clock.now());
                    if (off > 2)
                        fault("the clock set to " + clock_text(target) + " shows " + now_text());
                    early_.restart(l_, r);
                    late_.restart(l_, r);
                });
                break;
            }
            case Op::printer:
                if (printer_on_ == (s.arg == 1)) fault("the printer is already as asked");
                m.keys.fkey(7);
                printer_on_ = s.arg == 1;
                break;
            case Op::restart:
                restart_due_ = true;
                clean_restart_ = s.arg == 1;
                next_start_printer_ = printer_on_;
                if (clean_restart_) m.keys.type("END\r").pause(0.5).type("y");
                // Otherwise the script ends here: the program stops where it is, as a kill
                // or a power cut would stop it.
                return;
            case Op::end:
                finished_ = true;
                m.keys.type("END\r").pause(0.5).type("y");
                return;
        }
        m.keys.then([this] { next(); });
    }

    void logged(int i) {
        Contact& c = contacts_[i];
        c.t = m.clock.timer();
        c.hhmm = m.clock.time_text().substr(0, 5);
        if (first_contact_ < 0) {
            first_contact_ = c.t;
            first_contact_elapsed_ = elapsed();
        }
        if (std::fabs(elapsed() - c.planned) > 10)
            fault("contact " + c.call + " logged " + std::to_string(elapsed() - c.planned) +
                  " s away from its plan: the script has fallen out of step");
        early_.contact(c.t);
        late_.contact(c.t);
        c.number = ++band_contacts_[c.band];
        last_on_band_[c.band] = i;
        c.printed = printer_on_;
        if (printer_on_) to_print_.push_back(i);
        ++logged_;
        ++contacts_this_hour_;
    }

    std::string row_text(int r, int c, int len) const {
        return m.at(r, c, static_cast<size_t>(len));
    }

    static int number_in(const std::string& s) {
        int v = 0;
        bool any = false;
        for (char ch : s) {
            if (ch >= '0' && ch <= '9') {
                v = v * 10 + (ch - '0');
                any = true;
            } else if (ch != ',' && ch != ' ') {
                return -1;
            }
        }
        return any ? v : -1;
    }

    void check_hour(int h) {
        check_printer();  // first: it lets go of the hour's printout
        HourFigures f;
        f.hour = h;
        f.rss_kib = rss_kib();
        f.heap_bytes = heap_in_use_bytes();
        f.fds = open_fds();
        f.clock = now_text();
        f.band = bands[band_];
        f.contacts_hour = contacts_this_hour_;
        f.contacts_total = logged_;
        contacts_this_hour_ = 0;
        res.hours.push_back(f);
        ++res.checks;
        if (out_) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "hour %2d  %s  %-6s  contacts %4d  total %5d  rss %6ld KiB"
                          "  heap %6ld KiB  fds %d\n",
                          f.hour, f.clock.c_str(), f.band.c_str(), f.contacts_hour,
                          f.contacts_total, f.rss_kib, f.heap_bytes / 1024, f.fds);
            *out_ << line << std::flush;
        }
        check_screen();
        check_band_files("at hour " + std::to_string(h));
    }

    void check_screen() {
        ++res.looks;
        const double t = m.clock.timer();
        const int on_band = band_contacts_[band_];
        if (row_text(11, 5, 5) != using_commas(on_band + 1, 5))
            fault("contact number shows '" + row_text(11, 5, 5) + "', " + std::to_string(on_band) +
                  " logged on " + bands[band_]);
        if (on_band == 0) return;
        const Contact& last = contacts_[last_on_band_[band_]];
        std::string line13 =
            row_text(13, 20, 5) + "|" + row_text(13, 41, 8) + "|" + row_text(13, 61, 9);
        std::string want13 = last.hhmm + "|" + make_record(last.call, last.section, "").call + "|" +
                             make_record(last.call, last.section, "").section;
        if (line13 != want13)
            fault("last contact line '" + line13 + "', expected '" + want13 + "'");
        if (row_text(13, 4, 14) != " Last Contact " || row_text(13, 69, 9) != " Average " ||
            row_text(14, 73, 5) != " Sec ")
            fault("rate display labels missing: " + m.row(13));

        // Time since the last contact and the average.
        int minutes = number_in(row_text(14, 5, 4)), seconds = number_in(row_text(14, 10, 2));
        int shown = minutes < 0 || seconds < 0 ? -1 : minutes * 60 + seconds;
        int lo = std::min(early_.at(t), late_.at(t)), hi = std::max(early_.at(t), late_.at(t));
        if (shown < lo || shown > hi || row_text(14, 9, 1) != ":")
            fault(
                "time since the last contact shows '" + row_text(14, 4, 8) + "', the model " +
                std::to_string(lo / 60) + ":" + two_digits(lo % 60) +
                (hi != lo ? " to " + std::to_string(hi / 60) + ":" + two_digits(hi % 60) : "") +
                (t < last.t ? " (the last contact, " + last.call + ", was before midnight)" : ""));
        int avg = number_in(row_text(14, 67, 6));
        double a_lo = std::nearbyint(std::min(early_.average(t), late_.average(t)));
        double a_hi = std::nearbyint(std::max(early_.average(t), late_.average(t)));
        if (avg < a_lo || avg > a_hi)
            fault("average shows '" + row_text(14, 67, 6) + "' s, the model " +
                  std::to_string(static_cast<long>(a_lo)) +
                  (a_hi != a_lo ? " to " + std::to_string(static_cast<long>(a_hi)) : "") + " (" +
                  std::to_string(early_.intervals) + " intervals in the window)");

        // The projection over the day from the first contact, by the time since it.
        const double since_start = elapsed() - first_contact_elapsed_;
        const double day_share = RateModel::since(first_contact_, t) / seconds_per_day +
                                 std::floor(since_start / seconds_per_day + 1e-9);
        const std::string r23 = row_text(23, 15, 66), r24 = row_text(24, 1, 78);
        const bool blank23 = r23 == std::string(66, ' ');
        if (since_start < 3600) {
            if (!projection_drawn_ && (!blank23 || r24 != std::string(78, ' ')))
                fault("a projection within the first hour: " + r23);
        } else {
            const double p = logged_ / day_share;
            if (p < 2000) {
                std::string want = "  Your current average projects" + plain_number(std::floor(p)) +
                                   "total contacts.";
                if (r23.compare(0, want.size(), want) != 0)
                    fault("projection '" + r23 + "', the model '" + want + "'");
                projection_drawn_ = true;
            } else if (!blank23) {
                // The last projection drawn stays: it was under 2,000.
                std::smatch g;
                static const std::regex stale(
                    "^  Your current average projects ([0-9]+) total contacts\\.");
                if (!std::regex_search(r23, g, stale) || std::stoi(g[1]) >= 2000)
                    fault("a projection of 2,000 a day or more is drawn: '" + r23 + "'");
            }
            const double bar = p / 12.66;
            const size_t squares = std::count(r24.begin(), r24.end(), char(254));
            const bool bar_shape = r24.substr(0, squares) == std::string(squares, char(254)) &&
                                   r24.substr(squares) == std::string(78 - squares, ' ');
            if (!bar_shape) fault("bar graph row is not a bar: '" + r24 + "'");
            if (bar <= 78 && static_cast<long>(squares) != std::lround(bar))
                fault("bar of " + std::to_string(squares) + " squares, the model " +
                      std::to_string(std::lround(bar)));
        }

        // Other bands and the grand total: every contact counted once.
        static const std::regex entry("([0-9]+-[A-Z]+) +([0-9,]+)");
        int listed_total = -1;
        int listed[band_count] = {};
        bool seen[band_count] = {};
        for (int r = 16; r <= 23; ++r) {
            std::string text = m.row(r);
            size_t g = text.find("Grand Total");
            if (g != std::string::npos) {
                listed_total = number_in(text.substr(g + 11, 8));
                text = text.substr(0, g);
            }
            for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it) {
                for (int b = 0; b < band_count; ++b)
                    if ((*it)[1] == bands[b]) {
                        seen[b] = true;
                        listed[b] = number_in((*it)[2]);
                    }
            }
        }
        if (listed_total < 0)
            fault("no grand total on rows 16-23 (" + std::to_string(logged_) +
                  " logged); row 23: '" + m.row(23) + "'");
        else if (listed_total != logged_)
            fault("grand total " + std::to_string(listed_total) + ", " + std::to_string(logged_) +
                  " logged");
        for (int b = 0; b < band_count; ++b) {
            if (b == band_) continue;
            if ((band_contacts_[b] > 0 && !seen[b]) || (seen[b] && listed[b] != band_contacts_[b]))
                fault(std::string("other bands table: ") + bands[b] + " shows " +
                      std::to_string(listed[b]) + ", " + std::to_string(band_contacts_[b]) +
                      " logged");
        }
    }

    void check_band_files(const std::string& when) {
        for (int b = 0; b < band_count; ++b) {
            std::string want;
            for (const Contact& c : contacts_)
                if (c.band == b && !c.hhmm.empty())
                    want += make_record(c.call, c.section, c.hhmm).bytes();
            std::string name = std::string(bands[b]) + ".BND";
            std::string got = m.tmp.exists(name) ? m.tmp.read(name) : std::string();
            if (got == want) continue;
            size_t at = 0;
            while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
            fault(when + ": " + name + " holds " + std::to_string(got.size() / record_size) +
                  " records, " + std::to_string(want.size() / record_size) +
                  " logged; first difference at record " + std::to_string(at / record_size + 1) +
                  ": '" + got.substr(at / record_size * record_size, record_size) + "' for '" +
                  want.substr(at / record_size * record_size, record_size) + "'");
        }
    }

    // Every contact logged with the printer on is one work sheet line: its number on the band,
    // call sign and class/section, in the order logged.
    void check_printer() {
        std::vector<std::string> lines = m.printer.lines();
        size_t k = 0;
        for (const std::string& line : lines) {
            if (line.size() < 40 || number_in(line.substr(10, 4)) < 0) continue;
            if (k >= to_print_.size()) {
                fault("a work sheet line for no contact: '" + line + "'");
                break;
            }
            const Contact& c = contacts_[to_print_[k]];
            const std::string want_call = make_record(c.call, "", "").call;
            if (number_in(line.substr(10, 4)) != c.number ||
                line.substr(20, want_call.size()) != want_call ||
                line.substr(34, c.section.size()) != c.section)
                fault("work sheet line '" + line + "' for contact " + std::to_string(c.number) +
                      " " + c.call);
            ++k;
        }
        if (k != to_print_.size())
            fault(std::to_string(to_print_.size()) + " contacts logged with the printer on, " +
                  std::to_string(k) + " work sheet lines");
        res.printed_lines += static_cast<int>(k);
        to_print_.clear();
        std::string().swap(m.printer.raw);
    }

    void judge_resources() {
        res.contacts = logged_;
        if (res.hours.size() < 3) return;
        long heap_lo = res.hours[1].heap_bytes, heap_hi = heap_lo;
        long rss_max = 0;
        int fd_lo = res.hours[0].fds, fd_hi = fd_lo;
        for (size_t i = 0; i < res.hours.size(); ++i) {
            const HourFigures& f = res.hours[i];
            fd_lo = std::min(fd_lo, f.fds);
            fd_hi = std::max(fd_hi, f.fds);
            if (i < 1) continue;
            heap_lo = std::min(heap_lo, f.heap_bytes);
            heap_hi = std::max(heap_hi, f.heap_bytes);
            rss_max = std::max(rss_max, f.rss_kib);
        }
        res.heap_spread_bytes = heap_hi - heap_lo;
        res.rss_growth_kib = rss_max - res.hours[1].rss_kib;
        res.fd_spread = fd_hi - fd_lo;
        if (res.fd_spread != 0)
            res.faults.push_back("open files from " + std::to_string(fd_lo) + " to " +
                                 std::to_string(fd_hi) + " over the hours");
#ifdef VT_FIELD_DAY_SANITIZED
        // The sanitizer's own allocator holds freed memory back: no figure to judge here.
        res.memory_checked = false;
        return;
#endif
        if (res.heap_spread_bytes > heap_bound_bytes)
            res.faults.push_back("heap in use moved by " + std::to_string(res.heap_spread_bytes) +
                                 " bytes between hours");
        if (res.rss_growth_kib > rss_bound_kib)
            res.faults.push_back("resident memory grew by " + std::to_string(res.rss_growth_kib) +
                                 " KiB after the first hour");
    }
};

inline void print_summary(std::ostream& o, const Result& r) {
    char line[400];
    std::snprintf(line, sizeof line,
                  "%d contacts, %d duplicates refused, %d restarts, %d work sheet lines, %d hourly "
                  "checks, %d screen comparisons; %.2f s wall, %.2f s CPU\n"
                  "heap in use spread %ld bytes (bound %ld), resident growth %ld KiB (bound %ld), "
                  "open files spread %d%s\n",
                  r.contacts, r.duplicates_refused, r.restarts, r.printed_lines, r.checks, r.looks,
                  r.wall_seconds, r.cpu_seconds, r.heap_spread_bytes, heap_bound_bytes,
                  r.rss_growth_kib, rss_bound_kib, r.fd_spread,
                  r.memory_checked ? "" : " (memory not judged under the sanitizer)");
    o << line;
    for (const std::string& f : r.faults) o << "FAULT " << f << "\n";
}

}  // namespace vt::test::fieldday
