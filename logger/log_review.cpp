// SPDX-License-Identifier: GPL-3.0-or-later
// Looking back at the log of the current band: the search with its correction, the review
// page by page, and the kill of the last contact.
#include "base/format.h"
#include "logger/logger.h"
#include "screen/frames.h"

namespace vt {

// The first help key of the search and the correction: the edit help, then the main screen.
void Logger::arm_edit_help() {
    con_.arm(1, [this] {
        help_.show_edit_help();
        continue_at(Stage::redraw_main_screen);
    });
}

Stage Logger::search_log() {
    put(13, 4, std::string(73, ' '));
    put(14, 4, std::string(73, ' '));
    const std::string key = state_.call_entry.substr(1);
    arm_edit_help();
    if (key == "CALL") {
        help_.show_edit_help();
        return Stage::redraw_main_screen;
    }
    BandFile f(p_.dir, log_.file_name());
    for (int p = 1; p <= log_.records(); ++p) {
        if (log_.call(p).find(key) == std::string::npos) continue;
        const ContactRecord rec = f.read_record(p);
        put(11, 5, using_commas(p, 5));
        put(11, 20, rec.time);
        put(11, 40, rec.call);
        put(11, 60, rec.section);
        put(14, 28, "Match to <");
        fg(v_.normal);
        scr().print(" " + key + " ");
        fg(v_.bright);
        scr().print(">...EDIT Y/N ? ");
        fg(v_.normal);
        sounds_.rising_alert();
        if (con_.wait_key().upper_case().code == 'Y') {
            f.close();
            return correct_contact(p, rec);
        }
    }
    colors(v_.alert, v_.background);
    put(13, 13, " No more <" + key + "> matches were found. <ENTER> to continue.");
    colors(v_.normal, v_.background);
    put(14, 28, std::string(40, ' '));
    con_.wait_key();
    f.close();
    sounds_.sweep_down();
    return Stage::redraw_main_screen;
}

Stage Logger::correct_contact(int p, const ContactRecord& rec) {
    // However the correction is left (a function key during the duplicate display, say), the
    // next duplicate found at the call-sign prompt must not come back here.
    struct ClearFlag {
        bool& flag;
        ~ClearFlag() { flag = false; }
    } clear_flag{state_.duplicate_of_correction};

    put(13, 5, std::string(70, ' '));
    put(14, 5, std::string(70, ' '));
    sounds_.sweep_up();
    put(13, 23, "Enter change ");
    arm_edit_help();
    Field& f = state_.field;
    f = Field{.row = 13, .col = 40, .max = 8, .clock_col = 20};
    edit_call_field();
    const std::string call = f.text;

    // Refused only when another recorded contact has exactly the corrected call, as the
    // entry's check does: K1AB is not a duplicate of K1ABC.
    const std::string wanted = fit(call, call_width);
    if (!call.empty() && wanted != log_.call(p)) {
        state_.call_entry = call;
        state_.duplicate_of_correction = true;
        if (const int i = log_.find(wanted, p)) {
            state_.dup_index = i;
            state_.correct_p = p;
            state_.correct_rec = rec;
            return duplicate_display();
        }
    }
    state_.duplicate_of_correction = false;

    f = Field{.row = 13, .col = 60, .max = 8, .clock_col = 20, .dash_after_letter = true};
    edit_call_field();
    const std::string section = f.text.empty() ? rec.section : f.text;

    // The log's table changes with the file, so that a correction abandoned on the way leaves
    // the duplicate check and the file agreeing.
    const std::string new_call = call.empty() ? log_.call(p) : fit(call, call_width);
    if (!write_or_ask("correction NOT saved",
                      [&] { log_.correct(p, make_record(new_call, section, rec.time)); }))
        return Stage::redraw_main_screen;
    sounds_.sweep_down();
    scr().set_window(8, 24);
    scr().clear_window();
    return Stage::redraw_main_screen;
}

Stage Logger::review_log(bool ask_start) {
    set_region(ErrorRegion::after_clock_set);
    TextScreen& s = scr();
    colors(v_.normal, v_.background);
    const int last = log_.records();
    int start = last;
    if (ask_start && log_.records() < 1) {
        state_.rate_display_on = true;
        return Stage::restart_call_prompt;
    }
    con_.arm(1, [this] { help_.show_log_help(); });
    if (ask_start) {
        s.set_window(8, 24);
        s.clear_window();
        draw_review_frame(s);
        put(11, 15, "Enter start point for log display or <ENTER> for all");
        put(13, 35, "F1 for HELP");
        Field& f = state_.field;
        f = Field{.row = 11, .col = 70, .max = 4, .chars = charset::digits, .clock_col = 4};
        edit_field();
        const int typed = static_cast<int>(leading_number(f.text));
        // Records past the last contact are killed or were never written: showing them would
        // be a wrong log, so a start point above it starts at the last contact.
        if (typed != 0) start = typed < last ? typed : last;
    }

    sounds_.sweep_up();
    auto start_page = [&] {
        s.set_window(8, 24);
        s.clear_window();
        colors(v_.frame, v_.background);
        draw_review_frame(s);
        draw_column_heads();
        colors(v_.bright, v_.background);
    };
    start_page();
    BandFile f(p_.dir, log_.file_name());
    int line = 0;
    for (int p = start; p >= 1; --p) {
        const ContactRecord rec = f.read_record(p);
        const int row = 12 + line;
        put(row, 4, using_commas(p, 5));
        put(row, 20, rec.time);
        put(row, 40, rec.call);
        put(row, 60, rec.section);
        if (++line < 10) continue;
        colors(v_.alert, v_.background);
        put(23, 21, "Press any key to continue, <ESC> to quit");
        fg(v_.note);
        put(22, 15, "NOTE: To edit, precede the Call search key with (*)");
        fg(v_.bright);
        if (con_.wait_key().code == Key::escape) {
            f.close();
            sounds_.sweep_down();
            // The monochrome build leaves the page standing; the main screen redraw clears it.
            if (!v_.mono) s.clear_window();
            state_.rate_display_on = true;
            return Stage::redraw_main_screen;
        }
        sounds_.sweep_up();
        start_page();
        line = 0;
    }
    heading_on_background();
    put(22, 22, "END of FILE.  Press any key to continue");
    colors(v_.normal, v_.background);
    f.close();
    con_.wait_key();
    state_.rate_display_on = true;
    sounds_.sweep_down();
    return Stage::redraw_main_screen;
}

Stage Logger::kill_last_contact() {
    set_region(ErrorRegion::after_clock_set);
    // The contact offered is the band file's last.
    log_.follow();
    if (log_.records() < 1) return Stage::redraw_main_screen;
    TextScreen& s = scr();
    // However the question is left (a function key too), it is over.
    struct Asking {
        bool& flag;
        ~Asking() { flag = false; }
    } asking{in_kill_question_};
    in_kill_question_ = true;
    Key k;
    do {
        if (v_.mono) {
            colors(0, 15);
            put(14, 38, " DELETE Y/N ");
        } else {
            s.color(v_.bright, v_.alert, v_.alert);
            put(14, 39, "DELETE Y/N");
        }
        put(13, 40, " " + log_.last().call);
        sounds_.flash_tone(1000, 3);
        if (v_.mono) {
            colors(v_.normal, v_.background);
            put(14, 38, std::string(12, ' '));
            put(13, 40, std::string(11, ' '));
        } else {
            // The texts keep bright on alert: they flash on a steady bar while the border does.
            s.color(std::nullopt, std::nullopt, v_.background);
            put(14, 39, std::string(11, ' '));
            put(13, 40, std::string(8, ' '));
        }
        sounds_.flash_tone(2000, 5);
        k = con_.poll(0);
    } while (k.none());
    colors(v_.normal, v_.background);
    if (k.upper_case().code == 'Y') {
        // Should the disk refuse, row 25 says "kill NOT done" of a call the operator can see:
        // it stands again where the flashing left it blank.
        if (!v_.mono)
            s.color(v_.bright, v_.alert, v_.background);
        else
            colors(0, 15);
        put(13, 40, " " + log_.last().call);
        colors(v_.normal, v_.background);
        // The record goes from the file too: a killed contact must not come back after a
        // restart, nor be counted, sorted or exported.
        if (!write_or_ask("kill NOT done", [&] { log_.kill_last(); }))
            return Stage::redraw_main_screen;
        state_.rate.forget_contact();
        if (log_.records() == 0 && state_.other_bands_total == 0) forget_start_time();
    }
    return Stage::redraw_main_screen;
}

}  // namespace vt
