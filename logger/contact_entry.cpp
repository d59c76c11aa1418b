// SPDX-License-Identifier: GPL-3.0-or-later
#include <cctype>

#include "base/format.h"
#include "base/timebase.h"
#include "logger/logger.h"
#include "screen/frames.h"

namespace vt {

Stage Logger::duplicate_check() {
    if (log_.full()) {
        // The printed patterns hold four places: refuse the contact before anything is written.
        alert_bar(v_.bright);
        put(11, 4,
            fit(" Band file full: 9,999 contacts.  F3 to log on another band, any key ", 74));
        colors(v_.normal, v_.background);
        sounds_.two_tone();
        con_.wait_key();
        return Stage::redraw_main_screen;
    }
    state_.call_entry = fit(state_.call_entry, call_width);
    if (const int i = log_.find(state_.call_entry)) {
        state_.dup_index = i;
        return duplicate_display();
    }
    // In a club, a contact any station logged on this band-mode is a duplicate too; what has
    // arrived from the others is all there is to check, nothing waits for the network.
    if (club_) {
        club_->refresh();
        if (auto hit = club_->find(log_.file_name(), state_.call_entry))
            return club_duplicate_display(*hit);
    }
    return class_section_entry();
}

Stage Logger::duplicate_display() {
    sounds_.sweep_up();
    ContactRecord r;
    {
        BandFile f(p_.dir, log_.file_name());
        r = f.read_record(state_.dup_index);
    }
    return show_duplicate(state_.dup_index, r, "");
}

Stage Logger::club_duplicate_display(const ClubContact& c) {
    sounds_.sweep_up();
    return show_duplicate(c.number, c.record, c.station);
}

Stage Logger::show_duplicate(int number, const ContactRecord& r, const std::string& station) {
    TextScreen& s = p_.screen;
    s.set_window(8, 24);
    colors(v_.frame, v_.background);
    draw_last_contact_frame(s);
    colors(v_.normal, v_.background);
    put(13, 5, using_plain(number, 4));
    put(13, 20, r.time + std::string(10, ' '));
    put(13, 41, r.call);
    put(13, 61, r.section);
    if (!station.empty()) {
        fg(v_.bright);
        put(14, 5, fit("logged by " + station, 24));
        colors(v_.normal, v_.background);
    }
    put(15, 27, " PRESS <ENTER> TO CONTINUE ");
    for (;;) {
        if (v_.mono) {
            colors(0, 15);
        } else {
            s.color(v_.normal, v_.alert, v_.alert);
        }
        put(14, 31, " D U P L I C A T E ");
        colors(v_.normal, v_.background);
        sounds_.flash_tone(1000, 5);
        if (!v_.mono) s.color(std::nullopt, std::nullopt, v_.background);
        put(14, 31, std::string(19, ' '));
        sounds_.flash_tone(2000, 5);
        if (!con_.poll(0).none()) break;
    }
    // The rate display takes back only its own cells of row 14.
    if (!station.empty()) put(14, 5, std::string(24, ' '));
    if (state_.duplicate_of_correction) {
        // The correction asks again on this screen: the frame's edge loses the prompt.
        colors(v_.frame, v_.background);
        draw_last_contact_frame(s);
        colors(v_.normal, v_.background);
        return correct_contact(state_.correct_p, state_.correct_rec);
    }
    state_.duplicate_of_correction = false;
    return Stage::restart_call_prompt;
}

// The number a class/section begins with; 0 when it begins with no digit.
static int leading_digits(const std::string& e) {
    int v = 0;
    size_t i = 0;
    while (i < e.size() && std::isdigit(static_cast<unsigned char>(e[i])) && v < 1000)
        v = v * 10 + (e[i++] - '0');
    return v;
}

Stage Logger::class_section_entry() {
    for (;;) {
        sounds_.tone(1000, 5);
        put(11, 60, std::string(9, ' '));
        con_.arm(1, [this] { help_.show_class_help(); });
        Field& f = state_.field;
        f = Field{.row = 11,
                  .col = 60,
                  .max = 8,
                  .chars = charset::letters_digits,
                  .clock_col = 20,
                  .dash_after_letter = true};
        colors(v_.bright, v_.background);
        edit_field();
        std::string e = f.text;
        state_.class_entry = e;
        if (e.empty()) {
            sounds_.two_tone();
            return Stage::restart_call_prompt;
        }
        if (e == "HELP") {
            help_.show_class_help();
            continue;
        }
        int v = leading_digits(e);
        if (v == 0 || e.size() < 4 || v > 99) {
            help_.show_class_help();
            continue;
        }
        size_t dash = e.find('-');
        int h = dash == std::string::npos ? 0 : static_cast<int>(dash) + 1;
        if (static_cast<int>(e.size()) - h <= 1) continue;
        if (h < 3) {
            size_t keep = v < 10 ? 2 : 3;
            // The hyphen was rubbed out: put it back after the class.
            e = e.substr(0, keep) + "-" + e.substr(keep);
        }
        state_.class_entry = e;
        return record_contact();
    }
}

Stage Logger::record_contact() {
    sounds_.tone(2000, 5);
    const ContactRecord rec =
        make_record(state_.call_entry, state_.class_entry, p_.clock.time_text().substr(0, 5));
    // On stable storage before anything else happens: the printer may hang or fail next. A
    // disk that refuses it keeps the entry on screen until it is written or dropped. The
    // record goes right after the file's last one, never over a contact already in it; its
    // number is the one it got there. The log counts it at once, before the printer can
    // hang or fail, so that a recovery or a function key served while the printer waits
    // never lets the next contact overwrite it, and a kill then takes this one.
    int n = 0;
    if (!write_or_ask("contact NOT logged", [&] { n = log_.append(rec); })) {
        tell_contact_dropped(state_.call_entry);
        return Stage::restart_call_prompt;
    }
    // The contest starts with its first contact on disk, never with one dropped or refused: a
    // start time exists exactly when a contact does. A kill between the two leaves the start
    // to be rebuilt from this contact at the next start.
    if (n == 1 && state_.other_bands_total == 0) write_start_time();
    colors(v_.normal, v_.background);
    if (state_.printer_on) {
        print_work_sheet_line(n);
        if (sheet_.end_of_page()) print_page_header();
    }
    state_.rate.note_contact(p_.clock.timer());
    return Stage::call_prompt;
}

// How long row 25 says a contact was dropped before the key line comes back.
static constexpr double dropped_notice_ticks = 3 * ticks_per_second;

void Logger::tell_contact_dropped(const std::string& call) {
    TextScreen& s = scr();
    const int top = s.window_top(), bottom = s.window_bottom();
    s.set_window(1, 25);
    alert_bar(v_.bright);
    std::string shown = call;
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    put(25, 1, fit("contact dropped: " + shown, 80));
    s.set_window(top, bottom);
    colors(v_.normal, v_.background);
    // The tone sounds with the notice standing: before it, the key line the question gave
    // back would show between the two.
    sounds_.two_tone();
    // The clock and the rate display run on while the notice stands, as they do at the
    // question before it: a clock that stops looks like a hung logger.
    con_.wait_ticks(dropped_notice_ticks, live_main_screen());
}

}  // namespace vt
