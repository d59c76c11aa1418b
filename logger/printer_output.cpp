// SPDX-License-Identifier: GPL-3.0-or-later
#include <array>

#include "base/format.h"
#include "logger/logger.h"
#include "screen/frames.h"

namespace vt {

// The busy message on row 13 taken away (`width` blanks in normal colour on the background).
void Logger::remove_busy_message(int width) {
    colors(v_.normal, v_.background);
    put(13, 4, std::string(static_cast<size_t>(width), ' '));
}

// Runs `print`; a key that leaves while the printer waits (F7 switching it off, say) takes the
// busy message with it, since the screen it goes on to does not draw row 13 again.
void Logger::under_busy_message(int width, const std::function<void()>& print) {
    try {
        print();
    } catch (const ContinueAt&) {
        remove_busy_message(width);
        throw;
    }
}

void WorkSheet::title(const std::string& club, const std::string& band_mode) {
    const int c = centred_column(static_cast<int>(club.size()));
    send_([&] { pr_.tab_to(c); });
    send_([&] { pr_.print(club); });
    send_([&] { pr_.line_end(); });
    send_([&] { pr_.tab_to(30); });
    send_([&] { pr_.print("log work sheet for " + band_mode); });
    send_([&] { pr_.line_end(); });
}

void WorkSheet::column_heads() {
    send_([&] { pr_.line_end(); });
    const std::pair<int, const char*> heads[] = {
        {10, "Contact"}, {20, "Call Sign"}, {35, "Class"}, {50, "Time GMT"}, {65, "Average Speed"}};
    for (auto& [col, text] : heads) {
        send_([&, c = col] { pr_.tab_to(c); });
        send_([&, t = text] { pr_.print(t); });
    }
    send_([&] { pr_.line_end(); });
    send_([&] { pr_.line_end(); });
    send_([&] { pr_.line_end(); });
    lines_ = 0;
}

void WorkSheet::contact_line(const std::string& number, const std::string& call,
                             const std::string& section, const std::function<std::string()>& time,
                             const std::string& average) {
    send_([&] { pr_.tab_to(11); });
    send_([&] { pr_.print(number); });
    send_([&] { pr_.tab_to(21); });
    send_([&] { pr_.print(call); });
    send_([&] { pr_.tab_to(35); });
    send_([&] { pr_.print(section); });
    send_([&] { pr_.tab_to(50); });
    send_([&] { pr_.print(time()); });
    send_([&] { pr_.tab_to(70); });
    send_([&] { pr_.print(average); });
    send_([&] { pr_.line_end(); });
}

bool WorkSheet::end_of_page() {
    if (++lines_ < 50) return false;
    send_([&] { pr_.print("\n"); });
    send_([&] { pr_.line_end(); });
    // The page is full: a spooler prints it now, not at the end of the contest, so a window
    // closed or a power cut loses at most the page begun.
    send_([&] { pr_.flush(); });
    return true;
}

void Logger::print_page_header() {
    set_region(ErrorRegion::after_clock_set);
    alert_bar(v_.normal);
    put(13, 4, "Printer problem.  Check it is ON, SELECTED, PLUGED IN etc. You have 30 Sec");
    under_busy_message(75, [&] { sheet_.title(state_.club_name, band_mode_name()); });
    remove_busy_message(75);
    sheet_.column_heads();
}

void Logger::print_work_sheet_line(int contact) {
    alert_bar(v_.normal);
    put(13, 4, "Printing.  If message stays check printer or it will be taken off-line");
    p_.screen.line_end();
    const std::string number = using_plain(contact, 4);
    const std::string avg = using_commas(state_.rate.average_interval, 5);
    under_busy_message(70, [&] {
        sheet_.contact_line(
            number, state_.call_entry, state_.class_entry, [this] { return p_.clock.time_text(); },
            avg);
    });
    remove_busy_message(70);
}

bool Logger::main_screen_clock_stands() const {
    const TextScreen& s = p_.screen;
    if (s.text(10, 39, 49) != " Call Sign ") return false;
    const std::string t = s.text(11, 20, 27);
    for (int i = 0; i < 8; ++i)
        if (i % 3 == 2 ? t[i] != ':' : (t[i] < '0' || t[i] > '9')) return false;
    return true;
}

// As the call-sign prompt draws them. Row 13 (and 14 with `keep_row_14`) stays as the printer
// left it: its busy or fault message stands there, over the rate display's own rows.
void Logger::draw_live_while_printing(bool keep_row_14) {
    TextScreen& s = p_.screen;
    const int last_kept = keep_row_14 ? 14 : 13;
    std::array<Cell, size_t{2} * TextScreen::cols> kept;
    for (int r = 13; r <= last_kept; ++r)
        for (int c = 1; c <= TextScreen::cols; ++c)
            kept[(r - 13) * TextScreen::cols + c - 1] = s.cell(r, c);
    const Cell& clock = s.cell(11, 20);
    colors(clock.fg, clock.bg);
    put(11, 20, p_.clock.time_text());
    if (log_.records() > 0 && state_.rate_display_on) refresh_rate_display();
    for (int r = 13; r <= last_kept; ++r)
        for (int c = 1; c <= TextScreen::cols; ++c) {
            const Cell& was = kept[(r - 13) * TextScreen::cols + c - 1];
            if (s.cell(r, c) == was) continue;
            colors(was.fg, was.bg);
            put(r, c, std::string(1, static_cast<char>(was.ch)));
        }
}

// For a wait on the main screen: its clock and rate display drawn at each step, in the colours
// the wait found, and the step's length; nothing on any other screen.
std::function<double()> Logger::live_main_screen(bool keep_row_14) {
    if (!main_screen_clock_stands()) return {};
    return [this, keep_row_14] {
        TextScreen& s = p_.screen;
        const int fg = s.foreground(), bg = s.background();
        draw_live_while_printing(keep_row_14);
        s.color(fg, bg);
        return ticks_to_next_change();
    };
}

void Logger::printer_test() {
    state_.printer_on = true;
    put(11, 4, "Printer problem.  Check it is ON, SELECTED, PLUGED IN etc. You have 30 Sec");
    set_region(ErrorRegion::printer_test);
    printer_item([this] { p_.printer.line_end(); });
    if (v_.mono) {
        put(11, 4, std::string(74, ' '));
        sounds_.sweep_down();
    } else {
        sounds_.sweep_down();
        put(11, 4, std::string(74, ' '));
    }
}

void Logger::band_printer_check() {
    TextScreen& s = p_.screen;
    s.clear_window();
    colors(v_.frame, v_.background);
    draw_entry_frame(s);
    colors(v_.alert, v_.background);
    put(10, 15, "The PRINTER is either not connected or is not selected.");
    s.line_end();
    put(11, 10, "If this is not corrected within 30 seconds printer will be disabled");
    s.line_end();
    try {
        printer_item([this] { p_.printer.line_end(); });
    } catch (const ContinueAt&) {
        // The new band is chosen but not loaded yet: a printer switched off by its time-out
        // still leads to loading it, as the band change would have, or the next contact would
        // go to the new band's file with the old band's count and call signs.
        if (state_.printer_on) throw;
        state_.rate_display_on = true;
        continue_at(Stage::load_band_file);
    }
    colors(v_.normal, v_.background);
}

void Logger::printer_toggle() {
    if (state_.printer_on) {
        state_.printer_on = false;
        printer_item([this] { p_.printer.flush(); });
        sounds_.sweep_down();
    } else {
        state_.printer_on = true;
        print_page_header();
        sounds_.sweep_up();
    }
}

}  // namespace vt
