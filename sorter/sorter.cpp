// SPDX-License-Identifier: GPL-3.0-or-later
// The run loop, the failure dispatcher, the start-up and the title screen.
#include "sorter/sorter.h"

#include <algorithm>

#include "base/format.h"
#include "screen/frames.h"

namespace vt {

SortColours mono_colours() {
    return {0, 7, 15, 7, 15, 7, 7, 2};
}
SortColours colour_screen_colours() {
    return {0, 14, 15, 13, 11, 10, 9, 12};
}

Sorter::Sorter(Platform& p) : p_(p), screen_(p.screen), console_(p) {}

void Sorter::run() {
    Stage next = Stage::start;
    while (next != Stage::end) {
        try {
            next = run_stage(next);
        } catch (const RestartAtTitle&) {
            next = Stage::title;
        } catch (const Failure& f) {
            try {
                next = dispatch(f);
            } catch (const RestartAtTitle&) {
                next = Stage::title;
            } catch (const Failure& g) {
                // A failure while reporting one: nothing sensible is left to show.
                failed_ = failure_text(f) + "; then " + failure_text(g);
                next = Stage::end;
            }
        }
    }
    p_.display.refresh(screen_);
    // The screen goes with the terminal: a run that ended on a failure says why on standard
    // error and ends with status 1.
    if (!failed_.empty()) throw EndProgram{1, "", failed_};
}

Sorter::Stage Sorter::run_stage(Stage s) {
    switch (s) {
        case Stage::start:
            return start_up();
        case Stage::title:
            return title();
        case Stage::band_prompt:
            return band_prompt();
        case Stage::load_and_sort:
            return load_and_sort();
        case Stage::checklist:
            return checklist();
        case Stage::print:
            return print_log();
        case Stage::print_retry:
            return print_from_retry();
        case Stage::closing_menu:
            return closing_menu();
        case Stage::end:
            break;
    }
    return Stage::end;
}

Sorter::Stage Sorter::dispatch(const Failure& f) {
    const int code = f.code;
    if (code == failure::device_timeout) {
        // Keys pressed while the printer hung were meant for it, not for this message.
        console_.forget_typed_keys();
        screen_.locate(23, 10);
        console_.beep();
        screen_.print("Printer was not restored before time-out. <ENTER> to quit");
        if (f.sys_errno != 0) {
            // One that never can be (a work-sheet file in a missing folder) says why.
            std::string why = f.what();
            if (why.size() > 58) why = "..." + why.substr(why.size() - 55);
            at(24, 10, why);
        } else if (!p_.printer.present()) {
            // No printer at all: the operator can have the listing in a file instead.
            std::string why = p_.printer.setting_problem();
            if (why.empty())
                why = "No printer is set: VT_PRINTER=file:PATH puts the list in a file";
            at(24, 10, why.substr(0, 69));
        }
        console_.wait_key();
        failed_ = failure_text(f) + ": the printer was not restored before its time-out";
        return Stage::end;
    }
    if (code == failure::file_not_found && st_.reading == State::Reading::club_name) {
        screen_.locate(13, 5);
        screen_.print_line("The main Field Day program has never been run. Press any key to quit.");
        console_.wait_key();
        failed_ = failure_text(f) + ": the logging program has never been run in this folder";
        return Stage::end;
    }
    if (code == failure::file_not_found && st_.reading == State::Reading::band) {
        at(13, 12, "There is no Field Day band data on the default path \\ drive.");
        at(14, 30, "Press any key to quit.");
        console_.wait_key();
        failed_ = failure_text(f) + ": there is no Field Day band data in this folder";
        return Stage::end;
    }
    screen_.set_window(1, TextScreen::rows);
    screen_.locate(25, 30);
    screen_.print("error ");
    screen_.print(plain_number(code));
    screen_.print("detected      ");
    failed_ = failure_text(f);
    return Stage::end;
}

Sorter::Stage Sorter::start_up() {
    screen_.set_window(1, TextScreen::rows);
    screen_.clear_window();
    // Our own listing of the band files. A folder that cannot take it leaves the last one, and
    // a missing listing is reported at the prompt.
    try {
        write_band_listing(p_.dir, sorter_listing_file);
    } catch (const Failure&) {
    }
    console_.arm(1, [this] {
        st_.colours = mono_colours();
        throw RestartAtTitle{};
    });
    console_.arm(2, [this] {
        st_.colours = colour_screen_colours();
        throw RestartAtTitle{};
    });
    st_.colours = mono_colours();
    screen_.color(st_.colours.alert, st_.colours.background);
    screen_.clear_window();

    st_.reading = State::Reading::club_name;
    st_.club_name = read_state_item(p_.dir, club_name_file);
    st_.reading = State::Reading::band;
    std::string band_file = read_state_item(p_.dir, pres_band_file);
    if (band_file.size() < 4) throw Failure(failure::illegal_function_call, "band name too short");
    st_.default_band = band_file.substr(0, band_file.size() - 4);

    at(13, 16, "Press F1 for Mono screen or F2 for Color screen");
    for (;;) {
        st_.colours = mono_colours();
        if (!console_.poll(1.0).none()) break;
    }
    return Stage::title;
}

Sorter::Stage Sorter::title() {
    st_.printing = false;
    const SortColours& c = st_.colours;
    screen_.set_window(1, TextScreen::rows);
    screen_.color(c.alert, c.background);
    screen_.clear_window();

    const int len = static_cast<int>(st_.club_name.size());
    // The shading stands three cells out on either side of the name.
    const int c1 = centred_column(len + 6);
    const int c2 = centred_column(len);
    for (int row = 1; row <= 3; ++row) shade_run(row, c1, len + 6);
    shade_run(3, 25, 30);
    fg(c.heading);
    // A club name too long for the row is cut to the screen, on both sides alike.
    int skip = std::max(0, 1 - c2);
    std::string shown = st_.club_name.substr(std::min<size_t>(skip, st_.club_name.size()));
    int col = std::max(1, c2);
    if (!shown.empty()) at(2, col, shown.substr(0, TextScreen::cols - col + 1));
    fg(c.alert);
    shade_run(6, 25, 29);
    fg(c.accent);
    at(4, 28, "Sort Version:  06/11/89");
    at(5, 30, "by Brannoch QQ9ZZ");
    fg(c.alert);
    for (int row = 4; row <= 6; ++row) {
        shade_run(row, 25, 1);
        shade_run(row, 54, 1);
    }
    return Stage::band_prompt;
}

// ---- screen helpers ----

void Sorter::fg(int colour) {
    screen_.color(colour);
}

void Sorter::at(int row, int col, const std::string& text) {
    screen_.locate(row, col);
    screen_.print(text);
}

// A run of shade characters, the part outside the screen left out.
void Sorter::shade_run(int row, int col, int count) {
    int from = std::max(col, 1);
    int to = std::min(col + count - 1, TextScreen::cols);
    if (to < from) return;
    at(row, from, std::string(to - from + 1, cp437::shade));
}

void Sorter::shade_sides(int from, int to, int left, int right) {
    for (int row = from; row <= to; ++row) {
        shade_run(row, left, 1);
        shade_run(row, right, 1);
    }
}

void Sorter::clear_rows(int from, int to) {
    screen_.set_window(from, to);
    screen_.clear_window();
    screen_.set_window(1, TextScreen::rows);
}

// Waits about `ticks` clock ticks in bounded polls; function keys act, other keys are dropped.
void Sorter::wait_a_moment(double ticks) {
    const double until = p_.clock.steady_seconds() + ticks * seconds_per_tick;
    for (;;) {
        double left = until - p_.clock.steady_seconds();
        if (left <= 0) return;
        console_.poll(std::min(ticks, left * ticks_per_second));
    }
}

}  // namespace vt
