// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/format.h"
#include "logger/logger.h"
#include "screen/frames.h"

namespace vt {

static const char* const on_off_words[2] = {"OFF", "ON "};

Stage Logger::restart_call_prompt() {
    state_.call_entry.clear();
    con_.arm(3, [this] {
        border_back();
        continue_at(club_name_screen());
    });
    return Stage::call_prompt;
}

void Logger::border_back() {
    // A key may open its screen while a question flashes the border or colours it.
    p_.screen.color(std::nullopt, std::nullopt, v_.background);
}

void Logger::draw_key_line() {
    TextScreen& s = p_.screen;
    s.set_window(24, 25);
    alert_bar(v_.bright);
    put(25, 1, " F1=Help  F2=Log   F3=Band   F4=Clock   F5 Sound|");
    s.print(on_off_words[sounds_.on() ? 1 : 0]);
    s.print("   F6=KILL   F7 Printer|");
    s.print(on_off_words[state_.printer_on ? 1 : 0]);
    s.print(" ");
    colors(v_.bright, v_.background);
    s.set_window(8, 24);
}

void Logger::draw_last_contact_line() {
    colors(v_.frame, v_.background);
    draw_last_contact_frame(p_.screen);
    colors(v_.accent, v_.background);
    put(13, 20, log_.last().time);
    put(13, 41, log_.last().call);
    // The class as typed, blank-filled to its field's 8 cells so that a longer one before it
    // is gone: the file's 9-character field with blanks after it would run into " Average ".
    std::string cls = log_.last().section;
    while (!cls.empty() && cls.back() == ' ') cls.pop_back();
    if (cls.size() < 8) cls.resize(8, ' ');
    put(13, 61, cls);
}

void Logger::arm_main_keys() {
    con_.arm(4, [this] {
        border_back();
        continue_at(clock_set());
    });
    // F5 and F7 end whatever screen they are pressed on with the whole main screen: the
    // prompt alone would leave that screen's text around it.
    con_.arm(5, [this] {
        set_region(ErrorRegion::after_clock_set);
        sounds_.toggle();
        continue_at(Stage::redraw_main_screen);
    });
    con_.arm(6, [this] {
        // The question stands over the whole main screen, whichever screen F6 was pressed on;
        // pressed again during the question, it asks nothing new.
        if (in_kill_question_) return;
        kill_requested_ = true;
        continue_at(Stage::redraw_main_screen);
    });
    con_.arm(7, [this] {
        set_region(ErrorRegion::after_clock_set);
        printer_toggle();
        continue_at(Stage::redraw_main_screen);
    });
}

Stage Logger::call_prompt() {
    show_call_prompt();
    if (kill_requested_) {
        kill_requested_ = false;
        // The main screen as F6 finds it there: the empty call field and the rate display.
        put(11, 41, std::string(8, '_'));
        put(11, 40, std::string(1, char(26)));
        if (log_.records() > 0 && state_.rate_display_on) refresh_rate_display();
        return kill_last_contact();
    }
    wait_for_call_sign();
    colors(v_.normal, v_.background);
    state_.call_entry = state_.field.text;
    return take_call_entry();
}

void Logger::show_call_prompt() {
    draw_key_line();
    state_.field.clock_col = 20;
    // The number shown is the band file's count + 1, whatever happened since it was loaded.
    log_.follow();
    draw_other_bands();
    draw_club_note();
    fg(v_.bright);
    // A full band has no next contact: its five places say so instead of overflowing.
    put(11, 5, log_.full() ? std::string(" FULL") : using_commas(log_.next_number(), 5));
    put(11, 20, p_.clock.time_text());
    if (log_.records() > 0) draw_last_contact_line();
    arm_main_keys();
    state_.field = Field{.row = 11, .col = 40, .max = 8, .clock_col = 20};
    con_.arm(2, [this] {
        border_back();
        continue_at(review_log(false));
    });
    con_.arm(1, [this] {
        border_back();
        help_.show_call_sign_help();
        continue_at(Stage::redraw_main_screen);
    });
    colors(v_.bright, v_.background);
    put(11, 60, std::string(9, '_'));
}

void Logger::wait_for_call_sign() {
    // A function key served in the wait leaves by an exception: the flag goes with it.
    club_watch_ = club_ != nullptr;
    struct Watching {
        bool& on;
        ~Watching() { on = false; }
    } watching{club_watch_};
    edit_call_prompt_field();
}

Stage Logger::take_call_entry() {
    const std::string& e = state_.call_entry;

    if (e.empty()) {
        sounds_.two_tone();
        return Stage::restart_call_prompt;
    }
    if (e.size() > 1 && e[0] == '*') return search_log();
    if (e == "END") return quit_question();
    if (e == "STARTAGN") {
        set_region(ErrorRegion::after_clock_set);
        write_start_time();
        return Stage::restart_call_prompt;
    }
    if (e == "DOC") return doc_command();
    if (e == "MAKERROR") {
        // A position that does not exist: tries out the error report and its files.
        p_.screen.locate(44, 44);
    }
    if (e == "EDIT") {
        help_.show_edit_help();
        return Stage::redraw_main_screen;
    }
    if (e == "DISPLAY") return start_program("DISPLAY");
    if (e == "SORTVT") return start_program(v_.sort_program);
    if (e == "LOG") {
        state_.rate_display_on = false;
        return review_log(true);
    }
    if (e == "HELP") {
        help_.show_detailed_help();
        return Stage::redraw_main_screen;
    }
    if (e == "?*?*?*?*") return wipe_command();
    if (e[0] == '?') return Stage::restart_call_prompt;
    return duplicate_check();
}

Stage Logger::quit_question() {
    TextScreen& s = p_.screen;
    s.set_window(8, 24);
    s.clear_window();
    s.color(v_.alert, std::nullopt, v_.normal);
    draw_entry_frame(s);
    put(11, 22, "   Quit and Exit to DOS Y/N");
    Key k = con_.wait_key();
    if (k.upper_case().code == 'Y') {
        const int here = log_.records();
        farewell_ = "logging ended: " + std::to_string(here) + " contact" + (here == 1 ? "" : "s") +
                    " on " + band_mode_name() + ", " +
                    std::to_string(here + state_.other_bands_total) +
                    " on all bands; the log is in " + p_.dir.absolute_path();
        return Stage::end_program;
    }
    s.color(std::nullopt, std::nullopt, v_.background);
    return Stage::redraw_main_screen;
}

Stage Logger::wipe_command() {
    set_region(ErrorRegion::after_clock_set);
    // The contest ends here, but nothing is destroyed: its files go into a folder of their own,
    // named by the date and time, from where they can be moved back.
    const std::string d = p_.clock.date_text();  // MM-DD-YYYY
    const std::string t = p_.clock.time_text();
    const std::string folder = "WIPED-" + d.substr(6, 4) + "-" + d.substr(0, 2) + "-" +
                               d.substr(3, 2) + "-" + t.substr(0, 2) + t.substr(3, 2);
    // A second wipe in the same minute gets a folder of its own: the one made is named. Tried
    // again after a refusal, the files left go into the same folder.
    std::string made;
    if (!write_or_ask("contest NOT wiped", [&] {
            if (made.empty()) made = p_.dir.make_new_folder(folder);
            p_.dir.move_into_folder(made, {"DAT", "BND"});
        }))
        return Stage::restart_call_prompt;
    TextScreen& s = p_.screen;
    s.set_window(1, 25);
    s.clear_window_and_key_line();
    farewell_ = "contest wiped: its files are in " + p_.dir.absolute_path() + "/" + made +
                "; the next start begins a new contest";
    return Stage::end_program;
}

void Logger::write_start_time() {
    double now = p_.clock.timer();
    write_or_ask(std::string(start_time_file) + " NOT saved",
                 [&] { write_state_number(p_.dir, start_time_file, now); });
    state_.start_time = now;
}

void Logger::forget_start_time() {
    // A start time exists exactly when a contact does: with the station's last contact killed,
    // the contest begins again with the next one, as after a first start.
    if (!write_or_ask(std::string(start_time_file) + " NOT removed", [&] {
            if (p_.dir.exists(start_time_file)) p_.dir.remove(start_time_file);
        }))
        return;
    state_.start_time = 0;
}

Stage Logger::doc_command() {
    std::string path;
    if (auto found = p_.dir.find("Vantrel.DOC")) {
        path = p_.dir.path() + "/" + *found;
    } else if (auto beside = p_.programs.locate_data_file("Vantrel.DOC")) {
        path = *beside;
    } else {
        // Not a missing contest file: the contest goes on as after the guide, and row 25 says
        // why none was shown.
        notice_ =
            " Vantrel.DOC, the operator's guide, is not in this folder nor beside the program";
        return Stage::title_block;
    }
    colors(v_.bright, v_.background);
    TextScreen& s = p_.screen;
    s.set_window(1, 25);
    s.clear_window_and_key_line();
    p_.display.refresh(s);
    p_.programs.show_text_file(path);
    return Stage::title_block;
}

Stage Logger::start_program(const std::string& name) {
    auto path = p_.programs.locate(name);
    if (!path) throw Failure(failure::file_not_found, name + " not found");
    lock_.hand_over();
    throw EndProgram{0, *path};
}

}  // namespace vt
