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

void Logger::print_page_header() {
    set_region(error_line::after_clock);
    Printer& pr = p_.printer;
    alert_bar(v_.normal);
    put(13, 4, "Printer problem.  Check it is ON, SELECTED, PLUGED IN etc. You have 30 Sec");
    int len = static_cast<int>(state_.club_name.size());
    int c = centred_column(len);
    under_busy_message(75, [&] {
        printer_item([&] { pr.tab_to(c); });
        printer_item([&] { pr.print(state_.club_name); });
        printer_item([&] { pr.line_end(); });
        printer_item([&] { pr.tab_to(30); });
        printer_item([&] { pr.print("log work sheet for " + band_mode_name()); });
        printer_item([&] { pr.line_end(); });
    });
    remove_busy_message(75);
    printer_item([&] { pr.line_end(); });
    const std::pair<int, const char*> heads[] = {
        {10, "Contact"}, {20, "Call Sign"}, {35, "Class"}, {50, "Time GMT"}, {65, "Average Speed"}};
    for (auto& [col, text] : heads) {
        printer_item([&, c = col] { pr.tab_to(c); });
        printer_item([&, t = text] { pr.print(t); });
    }
    printer_item([&] { pr.line_end(); });
    printer_item([&] { pr.line_end(); });
    printer_item([&] { pr.line_end(); });
    state_.printed_lines = 0;
}

void Logger::print_work_sheet_line(int contact) {
    Printer& pr = p_.printer;
    alert_bar(v_.normal);
    put(13, 4, "Printing.  If message stays check printer or it will be taken off-line");
    p_.screen.line_end();
    const std::string number = using_plain(contact, 4);
    const std::string avg = using_commas(state_.rate.average_interval, 5);
    under_busy_message(70, [&] {
        printer_item([&] { pr.tab_to(11); });
        printer_item([&] { pr.print(number); });
        printer_item([&] { pr.tab_to(21); });
        printer_item([&] { pr.print(state_.call_entry); });
        printer_item([&] { pr.tab_to(35); });
        printer_item([&] { pr.print(state_.class_entry); });
        printer_item([&] { pr.tab_to(50); });
        printer_item([&] { pr.print(p_.clock.time_text()); });
        printer_item([&] { pr.tab_to(70); });
        printer_item([&] { pr.print(avg); });
        printer_item([&] { pr.line_end(); });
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
    if (state_.contact_number > 1 && state_.rate_display_on) refresh_rate_display();
    for (int r = 13; r <= last_kept; ++r)
        for (int c = 1; c <= TextScreen::cols; ++c) {
            const Cell& was = kept[(r - 13) * TextScreen::cols + c - 1];
            if (s.cell(r, c) == was) continue;
            colors(was.fg, was.bg);
            put(r, c, std::string(1, static_cast<char>(was.ch)));
        }
}

void Logger::printer_test() {
    state_.printer_on = 1;
    put(11, 4, "Printer problem.  Check it is ON, SELECTED, PLUGED IN etc. You have 30 Sec");
    set_region(error_line::printer_test);
    printer_item([this] { p_.printer.line_end(); });
    if (v_.mono) {
        put(11, 4, std::string(74, ' '));
        play_sweep_down();
    } else {
        play_sweep_down();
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
        state_.rate_display_on = 1;
        continue_at(Stage::load_band_file);
    }
    colors(v_.normal, v_.background);
}

void Logger::printer_toggle() {
    if (state_.printer_on) {
        state_.printer_on = 0;
        printer_item([this] { p_.printer.flush(); });
        play_sweep_down();
    } else {
        state_.printer_on = 1;
        print_page_header();
        play_sweep_up();
    }
}

}  // namespace vt
