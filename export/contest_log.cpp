#include "export/contest_log.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/failure.h"
#include "base/timebase.h"
#include "export/sections.h"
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
// A corrected class/section is typed in the call-sign set, a new one gets its hyphen; a copy
// typed elsewhere may have a blank between the class and the section.
bool in_class_set(char c) {
    return in_call_set(c) || c == '-' || c == ' ';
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
    size_t hyphen = s.find_first_of("- ");
    if (hyphen != std::string_view::npos) {
        std::string_view section = s.substr(hyphen + 1);
        while (!section.empty() && section.front() == ' ') section.remove_prefix(1);
        return {std::string(s.substr(0, hyphen)), std::string(section)};
    }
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

namespace {

bool names_file(const std::string& map_name, const std::string& file) {
    return iequals(map_name, file) || iequals(map_name, file.substr(0, file.size() - 4));
}

// One folder, its contacts in time order; `maps_used` marks the --map names that named a file.
ContestLog read_folder(const ContestDir& dir, const ReadOptions& opt,
                       std::vector<bool>& maps_used) {
    ContestLog log;
    std::vector<std::string> names = dir.names_with_extension("BND");
    if (names.empty()) throw ExportError("no band files (*.BND) in " + dir.absolute_path());
    for (size_t m = 0; m < opt.maps.size(); ++m)
        for (const auto& f : names)
            if (names_file(opt.maps[m].first, f)) maps_used[m] = true;

    // Read first, so that a band chosen and never used, whatever its name, is only a note.
    std::vector<std::string> contents;
    for (const auto& f : names) {
        std::string bytes;
        try {
            bytes = dir.read_all(f);
        } catch (const Failure& e) {
            log.warnings.push_back(f + " cannot be read (" + e.what() +
                                   "); its contacts are not in the output");
            log.complete = false;
            continue;
        }
        if (bytes.empty()) {
            log.notes.push_back(f + " is empty (a band chosen and never used) and was skipped");
            continue;
        }
        if (bytes.size() < static_cast<size_t>(record_size)) {
            log.warnings.push_back(f + " holds " + std::to_string(bytes.size()) +
                                   " bytes, not one whole record, and was skipped");
            continue;
        }
        log.band_files.push_back(f);
        contents.push_back(std::move(bytes));
    }
    // Nothing to export is the same fault as no band files at all, whatever the reason.
    if (log.band_files.empty()) {
        ExportError e("no contacts in " + dir.absolute_path() +
                      ": none of its band files holds a whole record");
        e.notes = log.notes;
        e.warnings = log.warnings;
        throw e;
    }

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
        const std::string& bytes = contents[b];
        size_t count = bytes.size() / record_size;
        // Not a fault: the logger may be writing that record, or it was cut off at a crash;
        // every whole record before it is in the output.
        if (size_t tail = bytes.size() % record_size)
            log.warnings.push_back(file + ": the last " + std::to_string(tail) +
                                   " bytes are not a whole record and were left out");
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
            if (!cs.empty())
                check_field(log.warnings, where, "class/section", cs, in_class_set,
                            "A-Z, 0-9, ?, *, - and blank");
            c.call = printable(call);
            c.exchange = split_class_section(printable(cs));
            c.exchange_problem = exchange_problem(printable(cs), c.exchange);
            if (!c.exchange_problem.empty())
                log.warnings.push_back(where + ": " + c.exchange_problem);
            auto m = parse_hhmm(rec.time);
            if (!m) {
                log.warnings.push_back(where + ": the time " + quoted(rec.time) +
                                       " is not HH:MM; exported with the time before it");
                // The summary counts without times; the logs would carry a made-up one.
                if (opt.dates_needed) log.complete = false;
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
    return log;
}

long minute_of(const Contact& c) {
    return days_from_civil(c.date) * minutes_per_day + c.minute;
}

}  // namespace

std::string contact_place(const Contact& c) {
    return (c.folder.empty() ? "" : c.folder + "/") + c.band_file + " contact " +
           std::to_string(c.number);
}

ContestLog read_contest(const ContestDir& dir, const ReadOptions& opt) {
    return read_contests({dir}, opt);
}

ContestLog read_contests(const std::vector<ContestDir>& dirs, const ReadOptions& opt) {
    ContestLog log;
    std::vector<bool> maps_used(opt.maps.size(), false);
    bool several = dirs.size() > 1;
    for (size_t d = 0; d < dirs.size(); ++d) {
        // Every message about a folder begins with the name of one of its files, so the
        // folder in front of it says where to look.
        std::string label = several ? dirs[d].path() : "";
        std::string in = several ? label + "/" : "";
        ContestLog one;
        try {
            one = read_folder(dirs[d], opt, maps_used);
        } catch (const ExportError& e) {
            if (!several) throw;
            // The messages that name the folder already need no file name in front.
            std::string what = e.what();
            bool named = what.find(dirs[d].absolute_path()) != std::string::npos;
            ExportError all(named ? what : in + what);
            all.notes = log.notes;
            all.warnings = log.warnings;
            for (const auto& n : e.notes) all.notes.push_back(in + n);
            for (const auto& w : e.warnings) all.warnings.push_back(in + w);
            throw all;
        }
        if (d == 0) log.start_date = one.start_date;
        log.start_note += (d ? "; " : "") + (several ? label + ": " : "") + one.start_note;
        if (!log.club) log.club = one.club;
        for (auto& f : one.band_files) log.band_files.push_back(in + f);
        for (auto& w : one.warnings) log.warnings.push_back(in + w);
        for (auto& n : one.notes) log.notes.push_back(in + n);
        for (auto& c : one.contacts) {
            c.folder = label;
            log.contacts.push_back(std::move(c));
        }
        log.complete = log.complete && one.complete;
    }
    for (size_t m = 0; m < opt.maps.size(); ++m)
        if (!maps_used[m])
            log.warnings.push_back("--map " + opt.maps[m].first + ": no such band file");
    // Stable, so contacts of one minute keep the folders' order, the band files' and their own.
    std::stable_sort(log.contacts.begin(), log.contacts.end(),
                     [](auto& a, auto& b) { return minute_of(a) < minute_of(b); });
    return log;
}

}  // namespace vt
