#include "export/contest_log.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/failure.h"
#include "base/timebase.h"
#include "logfiles/log_files.h"

namespace vt {

namespace {

constexpr int minutes_per_day = 24 * 60;
// Field Day lasts at most 27 hours; anything later means the day rule went wrong.
constexpr int longest_event_minutes = 27 * 60;

bool is_upper_or_digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool in_call_set(char c) {
    return is_upper_or_digit(c) || c == '?' || c == '*';
}
// A corrected class/section is typed in the call-sign set, a new one gets its hyphen.
bool in_class_set(char c) {
    return in_call_set(c) || c == '-';
}

std::string_view trim_right(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string hhmm_text(int minute) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minute / 60, minute % 60);
    return buf;
}

std::string quoted(std::string_view s) {
    return "\"" + printable(s) + "\"";
}

struct Start {
    CivilDate date;
    EventStart event;
    std::string note;
    std::vector<std::string> warnings;
};

std::optional<std::time_t> modified_time(const ContestDir& dir, std::string_view name) {
    auto found = dir.find(name);
    if (!found) return std::nullopt;
    struct stat st {};
    if (::stat((dir.path() + "/" + *found).c_str(), &st) != 0) return std::nullopt;
    return st.st_mtime;
}

Start find_start(const ContestDir& dir, const ReadOptions& opt) {
    Start s;
    std::optional<double> stored;
    // With both the date and the time given the file is not needed, so a damaged one is no
    // reason to stop.
    bool needed = !opt.start_date || !opt.start_minute;
    if (needed && dir.exists(start_time_file)) {
        double v = 0;
        try {
            v = read_state_number(dir, start_time_file);
        } catch (const Failure& f) {
            throw ExportError(std::string(start_time_file) + " cannot be read (" + f.what() +
                              "); give --start-date YYYY-MM-DD and --start-time HH:MM");
        }
        if (!(v >= 0 && v < seconds_per_day))
            throw ExportError(std::string(start_time_file) + " holds " + state_number_text(v) +
                              ", which is not a time of day; give --start-date YYYY-MM-DD and "
                              "--start-time HH:MM");
        stored = v;
    }

    std::string date_note;
    if (opt.start_date) {
        s.date = *opt.start_date;
        date_note = "given with --start-date";
    } else {
        auto written = stored ? modified_time(dir, start_time_file) : std::nullopt;
        if (!written)
            throw ExportError(std::string(start_time_file) +
                              " is missing, so the date of the first contact is unknown; give "
                              "--start-date YYYY-MM-DD");
        s.date = utc_date(*written);
        date_note = "the UTC date on which " + std::string(start_time_file) + " was last written";
        // The file is written the moment the start time is read from the logger's clock, which
        // may run a little apart from the system clock: take the date that puts the two closest.
        long apart = utc_seconds_of_day(*written) - static_cast<long>(*stored);
        if (apart > seconds_per_day / 2) {
            s.date = add_days(s.date, 1);
            date_note += ", a day on to match the start time it holds";
        } else if (apart < -seconds_per_day / 2) {
            s.date = add_days(s.date, -1);
            date_note += ", a day back to match the start time it holds";
        }
    }

    std::string time_note;
    if (opt.start_minute) {
        s.event = {*opt.start_minute, false, true};
        time_note = "start time " + hhmm_text(*opt.start_minute) + " UTC given with --start-time";
    } else if (stored) {
        double whole = std::floor(*stored / 60);
        s.event = {static_cast<int>(whole), *stored - whole * 60 < 1.0, true};
        time_note = "start time " + hhmm_text(s.event.minute) + " UTC from " + start_time_file;
    } else {
        s.event = {0, false, false};
        time_note = "start time unknown, so every band's first contact is on the start date";
        s.warnings.push_back(std::string(start_time_file) +
                             " is missing: every band's first contact is dated on the start date "
                             "(give --start-time HH:MM to date the bands begun after midnight)");
    }
    s.note = "first contact dated " + iso_date(s.date) + " (" + date_note + "); " + time_note;
    return s;
}

std::optional<BandMode> mapped(const ReadOptions& opt, std::string_view file) {
    std::string_view base = file.substr(0, file.size() - 4);
    for (const auto& [name, bm] : opt.maps)
        if (iequals(name, base) || iequals(name, file)) return bm;
    return std::nullopt;
}

void check_field(std::vector<std::string>& warnings, const std::string& where, const char* what,
                 std::string_view value, bool (*allowed)(char), const char* set) {
    if (value.empty()) {
        warnings.push_back(where + ": the " + what + " is empty");
        return;
    }
    for (char c : value)
        if (!allowed(c)) {
            warnings.push_back(where + ": the " + what + " " + quoted(value) +
                               " has characters outside " + set + "; exported as stored" +
                               (printable(value) != value ? " (unprintable bytes as ?)" : ""));
            return;
        }
}

bool plain_class(std::string_view cls) {
    if (cls.size() < 2 || cls.size() > 3) return false;
    for (size_t i = 0; i + 1 < cls.size(); ++i)
        if (cls[i] < '0' || cls[i] > '9') return false;
    char letter = cls.back();
    return letter >= 'A' && letter <= 'Z';
}

// Warns once per band file: the first contact past the limit and how many follow it.
void warn_late(std::vector<std::string>& warnings, const std::string& file,
               const std::vector<Contact>& contacts, const EventStart& start) {
    const Contact* first_day = nullptr;
    const Contact* first_long = nullptr;
    int days = 0, longs = 0;
    for (const auto& c : contacts) {
        if (c.day > 1) {
            if (!first_day) first_day = &c;
            ++days;
        }
        int after = c.day * minutes_per_day + c.minute - start.minute;
        if (start.known && c.day <= 1 && after > longest_event_minutes) {
            if (!first_long) first_long = &c;
            ++longs;
        }
    }
    auto more = [](int n) {
        return n > 1 ? " (and " + std::to_string(n - 1) + " later contacts)" : std::string();
    };
    if (first_day)
        warnings.push_back(file + " contact " + std::to_string(first_day->number) +
                           ": the day rule dates it " + iso_date(first_day->date) +
                           ", more than one day after the start" + more(days) +
                           "; check the times or give --start-date");
    if (first_long)
        warnings.push_back(file + " contact " + std::to_string(first_long->number) +
                           ": dated more than 27 hours after the start" + more(longs) +
                           "; check the start time (STARTAGN moves it) or give --start-time");
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    return out;
}

ClassSection split_class_section(std::string_view stored) {
    std::string_view s = trim_right(stored);
    size_t hyphen = s.find('-');
    if (hyphen != std::string_view::npos)
        return {std::string(s.substr(0, hyphen)), std::string(s.substr(hyphen + 1))};
    // The hyphen was rubbed out: the class is the number and the letter after it.
    size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i < s.size()) ++i;
    return {std::string(s.substr(0, i)), std::string(s.substr(i))};
}

std::optional<int> parse_hhmm(std::string_view t) {
    auto digit = [&](size_t i) { return t[i] >= '0' && t[i] <= '9'; };
    if (t.size() != 5 || t[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4))
        return std::nullopt;
    int h = (t[0] - '0') * 10 + (t[1] - '0');
    int m = (t[3] - '0') * 10 + (t[4] - '0');
    if (h > 23 || m > 59) return std::nullopt;
    return h * 60 + m;
}

std::vector<int> assign_days(const std::vector<std::optional<int>>& minutes,
                             const EventStart& start) {
    std::vector<int> days;
    days.reserve(minutes.size());
    std::optional<int> prev;
    int day = 0;
    for (const auto& m : minutes) {
        if (m && !prev) {
            // The start time is read just after the first contact's "HH:MM", so a start in the
            // first second of a minute may follow a contact stamped the minute before.
            bool same_day = !start.known || *m >= start.minute ||
                            (start.first_second && start.minute > 0 && *m == start.minute - 1);
            day = same_day ? 0 : 1;
        } else if (m && *m < *prev) {
            ++day;
        }
        if (m) prev = m;
        days.push_back(day);
    }
    return days;
}

ContestLog read_contest(const ContestDir& dir, const ReadOptions& opt) {
    ContestLog log;
    log.band_files = dir.names_with_extension("BND");
    if (log.band_files.empty())
        throw ExportError("no band files (*.BND) in " + dir.absolute_path());

    std::vector<std::optional<BandMode>> modes;
    std::string unknown;
    for (const auto& f : log.band_files) {
        auto bm = mapped(opt, f);
        if (!bm) bm = parse_band_mode(f);
        if (!bm) unknown += (unknown.empty() ? "" : ", ") + f;
        modes.push_back(bm);
    }
    if (!unknown.empty())
        throw ExportError("no band or mode in the name of " + unknown + "; " +
                          accepted_band_modes() + "; or say what a file holds with --map " +
                          "NAME=BAND,MODE (as --map 6=6,SSB)");
    for (const auto& [name, bm] : opt.maps) {
        bool used = std::any_of(log.band_files.begin(), log.band_files.end(), [&, n = name](auto& f) {
            return iequals(n, f) || iequals(n, f.substr(0, f.size() - 4));
        });
        if (!used) log.warnings.push_back("--map " + name + ": no such band file");
    }

    Start start;
    try {
        start = find_start(dir, opt);
    } catch (const ExportError&) {
        if (opt.dates_needed) throw;
        start.note = "dates unknown";
    }
    log.start_date = start.date;
    log.start_note = start.note;
    for (auto& w : start.warnings) log.warnings.push_back(w);

    if (dir.exists(club_name_file)) {
        try {
            std::string club(trim_right(printable(read_state_item(dir, club_name_file))));
            if (!club.empty()) log.club = club;
        } catch (const Failure&) {
            log.warnings.push_back(std::string(club_name_file) + " is empty");
        }
    }

    for (size_t b = 0; b < log.band_files.size(); ++b) {
        const std::string& file = log.band_files[b];
        std::string bytes = dir.read_all(file);
        size_t count = bytes.size() / record_size;
        if (size_t tail = bytes.size() % record_size) {
            log.warnings.push_back(file + ": the last " + std::to_string(tail) +
                                   " bytes are not a whole record and were left out");
            log.complete = false;
        }
        std::vector<Contact> band;
        std::vector<std::optional<int>> minutes;
        for (size_t i = 0; i < count; ++i) {
            auto rec = ContactRecord::from_bytes(
                std::string_view(bytes).substr(i * record_size, record_size));
            Contact c;
            c.band_file = file;
            c.number = static_cast<int>(i + 1);
            c.band_mode = *modes[b];
            std::string where = file + " contact " + std::to_string(c.number);
            std::string_view call = trim_right(rec.call);
            std::string_view cs = trim_right(rec.section);
            check_field(log.warnings, where, "call sign", call, in_call_set, "A-Z, 0-9, ? and *");
            check_field(log.warnings, where, "class/section", cs, in_class_set,
                        "A-Z, 0-9, ?, * and -");
            c.call = printable(call);
            c.exchange = split_class_section(printable(cs));
            if (!cs.empty() && (!plain_class(c.exchange.cls) || c.exchange.section.empty()))
                log.warnings.push_back(where + ": the class/section " + quoted(cs) +
                                       " is not a class and a section");
            auto m = parse_hhmm(rec.time);
            if (!m) {
                log.warnings.push_back(where + ": the time " + quoted(rec.time) +
                                       " is not HH:MM; exported with the time before it");
                log.complete = false;
                c.time_known = false;
            }
            minutes.push_back(m);
            band.push_back(std::move(c));
        }
        auto days = assign_days(minutes, start.event);
        std::optional<int> last;
        for (size_t i = 0; i < band.size(); ++i) {
            if (minutes[i]) last = minutes[i];
            band[i].minute = last ? *last : (start.event.known ? start.event.minute : 0);
            band[i].day = days[i];
            band[i].date = add_days(start.date, days[i]);
        }
        if (opt.dates_needed) warn_late(log.warnings, file, band, start.event);
        for (auto& c : band) log.contacts.push_back(std::move(c));
    }
    // Stable, so contacts of one minute keep the band files' order and their own.
    std::stable_sort(log.contacts.begin(), log.contacts.end(), [](auto& a, auto& b) {
        return a.day * minutes_per_day + a.minute < b.day * minutes_per_day + b.minute;
    });
    return log;
}

}  // namespace vt
