// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/contest_log.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <span>

#include "base/failure.h"
#include "base/timebase.h"
#include "export/folder_scan.h"
#include "export/sections.h"
#include "export/shown_text.h"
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

std::string failure_reason(const Failure& f) {
    return f.sys_errno ? reason(f.sys_errno) : f.what();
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
            throw ExportError(std::string(start_time_file) + " cannot be read (" +
                              failure_reason(f) +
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
               std::span<const Contact> contacts, const EventStart& start) {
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

std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Stops the export, with what was found on the way said first.
[[noreturn]] void fail(const ContestLog& log, const std::string& what) {
    ExportError e(what);
    e.notes = log.notes;
    e.warnings = log.warnings;
    throw e;
}

// The band files of one folder, read whole, and those that could not be.
struct BandBytes {
    std::string name;
    std::string bytes;
};

std::vector<BandBytes> read_band_files(ContestLog& log, const StationFolder& folder,
                                       const FolderListing& listing) {
    std::string in = folder.label.empty() ? "" : folder.label + "/";
    std::vector<BandBytes> kept;
    auto left_out = [&](const std::string& name, const std::string& why) {
        log.warnings.push_back(in + name + " " + why + "; its contacts are not in the output");
        log.complete = false;
    };
    auto too_large = [&](const std::string& name, long long size) {
        left_out(name, "holds " + std::to_string(size) + " bytes, more than the " +
                           std::to_string(max_contacts * record_size) + " of the " +
                           std::to_string(max_contacts) +
                           " contacts a band file can hold, so it is no band file the logger "
                           "wrote");
    };
    for (const auto& e : listing.entries) {
        if (!is_station_band_file(e.name)) continue;
        if (e.kind == FolderEntry::failed) {
            left_out(e.name, "cannot be read (" + reason(e.error) + ")");
            continue;
        }
        if (e.kind != FolderEntry::file) continue;
        if (static_cast<unsigned long long>(e.size) > max_band_file_bytes) {
            too_large(e.name, e.size);
            continue;
        }
        FileBytes f = read_bounded(joined(folder.path, e.name), max_band_file_bytes);
        if (f.error) {
            left_out(e.name, "cannot be read (" + reason(f.error) + ")");
        } else if (f.too_large) {
            too_large(e.name, f.size);
        } else if (f.bytes.empty()) {
            log.notes.push_back(in + e.name +
                                " is empty (a band chosen and never used) and was skipped");
        } else if (f.bytes.size() < static_cast<size_t>(record_size)) {
            log.warnings.push_back(in + e.name + " holds " + std::to_string(f.bytes.size()) +
                                   " bytes, not one whole record, and was skipped");
        } else {
            kept.push_back({e.name, std::move(f.bytes)});
        }
    }
    return kept;
}

// A replication engine's conflict copies in the folder: never counted, but a band file's copy
// has its contacts that the folder's own file lacks listed for the log keeper to decide on.
void tell_conflict_copies(ContestLog& log, const StationFolder& folder,
                          const FolderListing& listing) {
    const std::string in = folder.label.empty() ? "" : folder.label + "/";
    for (const auto& e : listing.entries) {
        const auto of = conflict_copy_of(e.name);
        if (!of || e.kind == FolderEntry::folder) continue;
        const std::string copy = in + printable(e.name) + " (a sync conflict copy of " + *of + ")";
        if (iequals(*of, station_file)) {
            log.warnings.push_back(copy + ": two laptops claimed this station; see vt-club status");
            continue;
        }
        if (!has_bnd_extension(*of)) {
            log.notes.push_back(copy + " was not read");
            continue;
        }
        FileBytes c = read_bounded(joined(folder.path, e.name), max_band_file_bytes);
        if (c.error || c.too_large) {
            log.warnings.push_back(copy + " cannot be read (" +
                                   (c.error ? reason(c.error) : "too large") +
                                   "); contacts only in it are not in the output");
            log.complete = false;
            continue;
        }
        std::string own;
        for (const auto& o : listing.entries)
            if (o.kind == FolderEntry::file && iequals(o.name, *of)) {
                own = read_bounded(joined(folder.path, o.name), max_band_file_bytes).bytes;
                break;
            }
        std::set<std::string_view> in_own;
        for (size_t at = 0; at + record_size <= own.size(); at += record_size)
            in_own.insert(std::string_view(own).substr(at, record_size));
        size_t missing = 0;
        for (size_t at = 0; at + record_size <= c.bytes.size(); at += record_size) {
            const std::string_view rec = std::string_view(c.bytes).substr(at, record_size);
            if (in_own.count(rec)) continue;
            const ContactRecord r = ContactRecord::from_bytes(rec);
            log.warnings.push_back(copy + " contact " + std::to_string(at / record_size + 1) +
                                   ", " + printable(trim_right(r.call)) + " " +
                                   printable(trim_right(r.section)) + " " + printable(r.time) +
                                   ", is not in " + in + *of +
                                   ": not counted; add it there if "
                                   "it was made");
            ++missing;
        }
        if (missing > 0)
            log.complete = false;
        else
            log.notes.push_back(copy + ": its contacts are all in " + in + *of + "; not counted");
    }
}

// Stops a folder given by name, tells of a station of a club that is not read.
void not_read(ContestLog& log, const StationFolder& folder, const std::string& what, bool fault) {
    if (!folder.in_club) fail(log, what);
    if (fault) {
        log.warnings.push_back(what + "; its contacts are not in the output");
        log.complete = false;
    } else {
        log.notes.push_back(what);
    }
}

// The band-mode of each file, by --map or its name; a name that gives none stops the export.
std::vector<BandMode> band_modes(const ContestLog& log, const std::vector<BandBytes>& files,
                                 const ReadOptions& opt, const std::string& in) {
    std::vector<BandMode> modes;
    std::string unknown;
    for (const auto& f : files) {
        auto bm = mapped(opt, f.name);
        if (!bm) bm = parse_band_mode(f.name);
        if (!bm) {
            const std::string why = non_field_day_band(f.name);
            unknown +=
                (unknown.empty() ? "" : ", ") + in + f.name + (why.empty() ? "" : " (" + why + ")");
        }
        modes.push_back(bm.value_or(BandMode{}));
    }
    if (!unknown.empty())
        fail(log, "no band or mode in the name of " + unknown + "; " + accepted_band_modes() +
                      "; or say what a file holds with --map NAME=BAND,MODE (as --map 6=6,SSB)");
    return modes;
}

// The folder's start, for its contacts' dates, and the club's name if none is known yet.
Start date_folder(ContestLog& log, const StationFolder& folder, const ReadOptions& opt,
                  bool& dated) {
    const std::string in = folder.label.empty() ? "" : folder.label + "/";
    ContestDir dir(folder.path);
    Start start;
    try {
        start = find_start(dir, opt);
    } catch (const ExportError& e) {
        if (opt.dates_needed) fail(log, in + e.what());
        start.note = "dates unknown";
    }
    if (!dated) log.start_date = start.date;
    log.start_note +=
        (dated ? "; " : "") + (folder.label.empty() ? "" : folder.label + ": ") + start.note;
    dated = true;
    for (auto& w : start.warnings) log.warnings.push_back(in + w);

    if (!log.club && dir.exists(club_name_file)) {
        try {
            std::string club(trim_right(printable(read_state_item(dir, club_name_file))));
            if (!club.empty()) log.club = club;
        } catch (const Failure& f) {
            log.warnings.push_back(in + club_name_file + " cannot be read (" + failure_reason(f) +
                                   ")");
        }
    }
    return start;
}

// One band file's records as contacts, dated from the folder's start.
void add_contacts(ContestLog& log, const BandSource* source, const std::string& bytes,
                  const Start& start, const ReadOptions& opt) {
    size_t count = bytes.size() / record_size;
    // Not a fault: the logger may be writing that record, or it was cut off at a crash;
    // every whole record before it is in the output.
    if (size_t tail = bytes.size() % record_size)
        log.warnings.push_back(source->place + ": the last " + std::to_string(tail) +
                               " bytes are not a whole record and were left out");
    size_t first = log.contacts.size();
    std::vector<std::optional<int>> minutes;
    minutes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        auto rec =
            ContactRecord::from_bytes(std::string_view(bytes).substr(i * record_size, record_size));
        Contact& c = log.contacts.emplace_back();
        c.source = source;
        c.number = static_cast<int>(i + 1);
        std::string where = source->place + " contact " + std::to_string(c.number);
        std::string_view call = trim_right(rec.call);
        std::string_view cs = trim_right(rec.section);
        check_field(log.warnings, where, "call sign", call, in_call_set, "A-Z, 0-9, ? and *");
        if (!cs.empty())
            check_field(log.warnings, where, "class/section", cs, in_class_set,
                        "A-Z, 0-9, ?, *, - and blank");
        c.call = printable(call);
        c.exchange = split_class_section(printable(cs));
        c.exchange_problem = exchange_problem(printable(cs), c.exchange);
        if (!c.exchange_problem.empty()) log.warnings.push_back(where + ": " + c.exchange_problem);
        auto m = parse_hhmm(rec.time);
        if (!m) {
            log.warnings.push_back(where + ": the time " + quoted(rec.time) +
                                   " is not HH:MM; exported with the time before it");
            // The summary counts without times; the logs would carry a made-up one.
            if (opt.dates_needed) log.complete = false;
            c.time_known = false;
        }
        minutes.push_back(m);
    }
    auto days = assign_days(minutes, start.event);
    std::optional<int> last;
    for (size_t i = 0; i < count; ++i) {
        Contact& c = log.contacts[first + i];
        if (minutes[i]) last = minutes[i];
        c.minute = last ? *last : (start.event.known ? start.event.minute : 0);
        c.day = days[i];
        c.date = add_days(start.date, days[i]);
    }
    if (opt.dates_needed)
        warn_late(log.warnings, source->place,
                  std::span<const Contact>(log.contacts).subspan(first), start.event);
}

// One folder's contacts into `log`, each band file's in record order.
void read_folder(ContestLog& log, size_t index, const FolderListing& listing,
                 const ReadOptions& opt, std::vector<bool>& maps_used, bool& dated) {
    const StationFolder& folder = log.folders[index];
    std::string in = folder.label.empty() ? "" : folder.label + "/";
    ContestDir dir(folder.path);

    int error = listing.error;
    // Listed but not searchable: every name is there and none can be opened.
    for (const auto& e : listing.entries)
        if (e.kind == FolderEntry::failed && e.error == EACCES) error = EACCES;
    if (error)
        return not_read(log, folder, "cannot read the folder " + folder.path + ": " + reason(error),
                        true);
    tell_conflict_copies(log, folder, listing);

    bool any = false;
    for (const auto& e : listing.entries) any = any || is_station_band_file(e.name);
    if (!any)
        return not_read(log, folder,
                        folder.in_club ? folder.label +
                                             " holds no band files (a station that "
                                             "made no contacts)"
                                       : "no band files (*.BND) in " + dir.absolute_path(),
                        false);
    for (size_t m = 0; m < opt.maps.size(); ++m)
        for (const auto& e : listing.entries)
            if (is_station_band_file(e.name) && names_file(opt.maps[m].first, e.name))
                maps_used[m] = true;

    // Read first, so that a band chosen and never used, whatever its name, is only a note.
    std::vector<BandBytes> files = read_band_files(log, folder, listing);
    // Nothing to export is the same fault as no band files at all, whatever the reason.
    if (files.empty())
        return not_read(log, folder,
                        folder.in_club ? folder.label +
                                             ": none of its band files holds a "
                                             "whole record"
                                       : "no contacts in " + dir.absolute_path() +
                                             ": none of its band files holds a whole record",
                        false);

    const std::vector<BandMode> modes = band_modes(log, files, opt, in);
    const Start start = date_folder(log, folder, opt, dated);
    for (size_t b = 0; b < files.size(); ++b) {
        log.sources.push_back({files[b].name, in + files[b].name, modes[b], index});
        add_contacts(log, &log.sources.back(), files[b].bytes, start, opt);
        std::string().swap(files[b].bytes);  // read: its memory goes before the next file's
    }
}

long minute_of(const Contact& c) {
    return days_from_civil(c.date) * minutes_per_day + c.minute;
}

// Stable: contacts of one minute keep the folders' order, the band files' and their own. Sorts
// an index and moves each contact once along the cycles of the order found, so no second copy
// of the contacts is ever made.
void sort_by_time(std::vector<Contact>& contacts) {
    std::vector<std::pair<long, size_t>> order(contacts.size());
    for (size_t i = 0; i < contacts.size(); ++i) order[i] = {minute_of(contacts[i]), i};
    std::sort(order.begin(), order.end());
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i].second == i) continue;
        Contact held = std::move(contacts[i]);
        size_t at = i;
        for (;;) {
            size_t from = order[at].second;
            order[at].second = at;
            if (from == i) {
                contacts[at] = std::move(held);
                break;
            }
            contacts[at] = std::move(contacts[from]);
            at = from;
        }
    }
}

}  // namespace

bool has_bnd_extension(std::string_view name) {
    return name.size() > 4 && iequals(name.substr(name.size() - 4), ".BND");
}

std::string contact_place(const Contact& c) {
    return c.source->place + " contact " + std::to_string(c.number);
}

ContestLog read_contest(const ContestDir& dir, const ReadOptions& opt) {
    return read_folders(find_folders({dir.path()}), opt);
}

ContestLog read_folders(const FolderSet& set, const ReadOptions& opt) {
    ContestLog log;
    log.folders = set.folders;
    log.club = set.club;
    log.notes = set.notes;
    log.warnings = set.warnings;
    log.complete = set.complete;
    // Room for every contact at once: a log grown by doubling would need twice its size.
    std::vector<FolderListing> listings;
    size_t records = 0;
    for (const auto& f : set.folders) {
        listings.push_back(list_folder(f.path));
        for (const auto& e : listings.back().entries)
            if (e.kind == FolderEntry::file && is_station_band_file(e.name) &&
                static_cast<unsigned long long>(e.size) <= max_band_file_bytes)
                records += static_cast<size_t>(e.size) / record_size;
    }
    log.contacts.reserve(records);

    std::vector<bool> maps_used(opt.maps.size(), false);
    bool dated = false;
    for (size_t i = 0; i < log.folders.size(); ++i) {
        read_folder(log, i, listings[i], opt, maps_used, dated);
        listings[i] = {};
    }
    if (log.sources.empty()) fail(log, "no contacts in any station folder");
    for (size_t m = 0; m < opt.maps.size(); ++m)
        if (!maps_used[m])
            log.warnings.push_back("--map " + opt.maps[m].first + ": no such band file");
    sort_by_time(log.contacts);
    return log;
}

}  // namespace vt
