// SPDX-License-Identifier: GPL-3.0-or-later
// The contest's state files as a start finds them. One that is missing, or that does not hold
// what the logger writes there (empty, cut short, a name no set-up makes, a link out of the
// folder), is taken as missing: the set-up asks for that value again, and row 25 names the
// file. Nothing damaged ends a start in the crash report.
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "base/format.h"
#include "base/timebase.h"
#include "logger/logger.h"

namespace vt {

namespace {

// The club name screen's field holds this many characters.
constexpr size_t club_name_chars = 40;

// The item of `file`, or none: `missing` tells a file that is not there from one that cannot be
// read as intended (a folder or a link out of the contest folder in its place among them).
std::optional<std::string> state_item(const ContestDir& dir, const char* file, bool& missing) {
    missing = false;
    try {
        return read_state_item(dir, file);
    } catch (const Failure& f) {
        missing = f.code == failure::file_not_found && !dir.has_entry(file);
        return std::nullopt;
    }
}

// A number item as the logger writes one ("45296.5", ".5", "-3600", "1e-05") and nothing else.
std::optional<double> number_item(const std::string& item) {
    if (item.empty() || item.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(item.c_str(), &end);
    if (end != item.c_str() + item.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Anything the screen can show; an empty name is a club that gave none.
bool is_club_name(const std::string& name) {
    for (unsigned char c : name)
        if (c < 32 || c == 127) return false;
    return true;
}

std::string hhmm(double seconds_of_day) {
    const long s = std::lround(std::floor(seconds_of_day));
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld", s / 3600 % 24, s / 60 % 60);
    return buf;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

void Logger::show_start_note() {
    if (state_.start_note.empty()) return;
    TextScreen& s = p_.screen;
    const int top = s.window_top(), bottom = s.window_bottom();
    const int fg = s.foreground(), bg = s.background();
    s.set_window(1, 25);
    alert_bar(v_.bright);
    put(25, 1, fit(state_.start_note, 80));
    s.set_window(top, bottom);
    s.color(fg, bg);
}

void Logger::set_start_note(const std::string& text) {
    state_.start_note = text;
    show_start_note();
}

bool Logger::read_contest_state() {
    state_.start_note.clear();
    std::vector<std::string> unreadable;  // taken as missing: the set-up asks again
    bool complete = true;
    bool missing = false;
    std::string rebuilt_at, rebuilt_from;  // a start time taken from the band files

    // The clock offset: without one the clock runs as the system's, as before it was ever set.
    // A damaged one is written again as the clock now runs, and the clock question asks.
    auto offset_item = state_item(p_.dir, clock_offset_file, missing);
    auto offset = offset_item ? number_item(*offset_item) : std::nullopt;
    if (offset && std::fabs(*offset) < 1e9) {
        p_.clock.set_offset_seconds(std::lround(*offset));
    } else if (!missing) {
        unreadable.push_back(clock_offset_file);
        try {
            write_state_number(p_.dir, clock_offset_file,
                               static_cast<double>(p_.clock.offset_seconds()));
        } catch (const Failure&) {
        }
    }

    auto club = state_item(p_.dir, club_name_file, missing);
    if (club && is_club_name(*club)) {
        state_.club_name = club->substr(0, club_name_chars);
    } else {
        if (!missing) unreadable.push_back(club_name_file);
        complete = false;
        // A station of a club offers the club's own name, as a remembered one is offered.
        if (club_) {
            const std::string name = club_->club_name();
            if (is_club_name(name)) state_.club_name = name.substr(0, club_name_chars);
        }
        state_.club_name_unsaved = !state_.club_name.empty();
    }

    auto band = state_item(p_.dir, pres_band_file, missing);
    if (band && is_band_file_name(*band)) {
        log_.select(*band);
    } else {
        if (!missing) unreadable.push_back(pres_band_file);
        complete = false;
    }

    auto item = state_item(p_.dir, start_time_file, missing);
    auto start = item ? number_item(*item) : std::nullopt;
    if (start && *start >= 0 && *start < seconds_per_day) {
        state_.start_time = *start;
    } else {
        const bool damaged = !missing;
        // Contacts were made, so the contest has begun: its start is the first of them, and
        // the file is written again, dated then, for the export to date the log by.
        if (auto rebuilt = start_from_first_contacts(p_.dir, p_.clock.offset_seconds())) {
            state_.start_time = rebuilt->seconds_of_day;
            write_or_ask(std::string(start_time_file) + " NOT saved", [&] {
                write_state_number(p_.dir, start_time_file, rebuilt->seconds_of_day);
                p_.dir.set_modified(start_time_file, rebuilt->system_time);
            });
            rebuilt_at = hhmm(rebuilt->seconds_of_day);
            rebuilt_from = std::string(damaged ? "Unreadable " : "Lost ") + start_time_file;
        } else {
            if (damaged) unreadable.push_back(start_time_file);
            complete = false;
        }
    }
    // One row for all of it: the files the set-up asks for again, then the rebuilt start.
    std::string note;
    if (!unreadable.empty()) note = "Unreadable " + joined(unreadable) + ": asked again";
    if (!rebuilt_at.empty()) {
        if (note.empty())
            note = rebuilt_from + ": start " + rebuilt_at + " taken from the first contact";
        else if (note.size() + 42 <= 80)
            note += ". Start " + rebuilt_at + " taken from the first contact";
        else
            note += "; start " + rebuilt_at + " rebuilt";
    }
    set_start_note(note);
    return complete;
}

}  // namespace vt
