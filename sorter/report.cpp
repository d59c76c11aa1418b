// SPDX-License-Identifier: GPL-3.0-or-later
// The printer checklist, the printed report and the closing menu.
#include <algorithm>

#include "base/format.h"
#include "screen/frames.h"
#include "sorter/sort_keys.h"
#include "sorter/sorter.h"

namespace vt {

// `text` in the middle of `width` blanks.
static std::string fit_centred(const std::string& text, size_t width) {
    if (text.size() >= width) return text.substr(0, width);
    const size_t left = (width - text.size()) / 2;
    return std::string(left, ' ') + text + std::string(width - left - text.size(), ' ');
}

Sorter::Stage Sorter::checklist() {
    const SortColours& c = st_.colours;
    fg(c.checklist);
    shade_run(13, 9, 62);
    fg(c.heading);
    at(14, 11, "Make sure the following PRINTER housekeeping is in order....");
    screen_.color(c.bright, 0);
    at(16, 20, "a)  Printer is connected and SELECTED.");
    at(17, 20, "b)  Paper is set at the Top Of Form.");
    at(18, 20, "c)  That printer has at least");
    fg(c.alert);
    screen_.print(plain_number(st_.pages));
    fg(c.bright);
    screen_.print("sheets of paper.");
    fg(c.heading);
    at(20, 9, "<ENTER> when all of above are OK or <ESC> for Mono VT program");
    fg(c.checklist);
    shade_run(21, 9, 62);
    shade_sides(14, 20, 9, 70);
    if (console_.wait_key().code == Key::escape) hand_back();
    return Stage::print;
}

Sorter::Stage Sorter::print_log() {
    const SortColours& c = st_.colours;
    console_.tone(3500, 5);
    fg(c.frame);
    shade_run(21, 1, 80);
    shade_sides(22, 25, 1, 80);
    shade_run(25, 1, 80);
    screen_.color(c.bright, c.alert);
    at(23, 17, "PRINTER IS EITHER NOT SELECTED OR OUT OF PAPER");
    st_.printing = true;
    // Whatever an abandoned printout left held back is not part of this one.
    p_.printer.discard();
    ReportPrinter(*this).line_end();
    return Stage::print_retry;
}

// From the second test line on.
Sorter::Stage Sorter::print_from_retry() {
    const SortColours& c = st_.colours;
    ReportPrinter pr(*this);
    pr.line_end();
    screen_.color(c.bright, c.background);
    at(23, 17, std::string(50, ' '));
    st_.page = 1;
    st_.typed_while_printing.clear();
    st_.last_key_check = p_.clock.steady_seconds();
    print_heading(1, true);
    for (int i = 1; i <= st_.contacts; ++i) {
        look_at_keys_while_printing();
        print_contact_line(i);
    }
    pr.line_end();
    pr.line_end();
    pr.print("    Total contacts logged =");
    pr.print(plain_number(st_.contacts));
    pr.line_end();
    pr.form_feed();
    pr.line_end();
    // The last page goes out now, while its progress is on the screen, not when the program
    // ends behind the closing menu.
    pr.flush();
    // Closed only now: a retry of the totals reads the band file again from page 1.
    st_.band.reset();
    st_.printing = false;
    console_.beep();
    console_.beep();
    return Stage::closing_menu;
}

void Sorter::print_heading(int i, bool first) {
    ReportPrinter pr(*this);
    screen_.locate(23, 27);
    screen_.print("Now Printing PAGE");
    screen_.print(plain_number(st_.page));
    screen_.print("of");
    screen_.print(plain_number(st_.pages));
    screen_.line_end();

    // Line 1: the club name centred; a name wider than the paper is cut on both sides alike.
    const int len = static_cast<int>(st_.club_name.size());
    const int c2 = centred_column(len);
    const int col = std::max(1, c2);
    const size_t skip = std::min<size_t>(static_cast<size_t>(col - c2), st_.club_name.size());
    pr.tab_to(col);
    pr.print(st_.club_name.substr(skip, static_cast<size_t>(81 - col)));
    pr.line_end();
    // Line 2 always reaches past column 33, so the date goes to a line of its own.
    pr.tab_to(31);
    pr.print("Printing ");
    pr.print(to_upper(st_.entry));
    pr.tab_to(33);
    pr.print(p_.clock.date_text());
    pr.line_end();
    pr.tab_to(65);
    pr.print("Page");
    pr.print(plain_number(st_.page));
    pr.print("of");
    pr.print(plain_number(st_.pages));
    pr.line_end();
    ++st_.page;
    pr.line_end();
    pr.tab_to(12);
    pr.print("Call Area");
    pr.tab_to(27);
    pr.print("Nbr");
    pr.tab_to(35);
    pr.print("Call Sign");
    pr.tab_to(51);
    pr.print("Sect");
    pr.tab_to(65);
    pr.print("G.M.T.");
    pr.line_end();
    pr.tab_to(12);
    pr.print("=========");
    pr.tab_to(27);
    pr.print("===");
    pr.tab_to(35);
    pr.print("=========");
    pr.tab_to(51);
    pr.print("====");
    pr.tab_to(65);
    pr.print("======");
    pr.line_end();
    pr.line_end();
    if (!first && i < st_.contacts && st_.table.area(i) == st_.table.area(i + 1)) {
        pr.tab_to(10);
        pr.print("(");
        pr.print(st_.table.area(i));
        pr.print(") cont...");
    }
    st_.lines_on_page = 0;
}

// A long printout still shows its progress and still lets F1 and F2 act: once a tick, the
// screen is shown and the keyboard looked at without waiting. Other keys are kept for the
// closing menu.
void Sorter::look_at_keys_while_printing() {
    const double now = p_.clock.steady_seconds();
    if (now - st_.last_key_check < seconds_per_tick) return;
    st_.last_key_check = now;
    Key k = console_.poll(0);
    if (!k.none()) st_.typed_while_printing.push_back(k);
}

void Sorter::print_contact_line(int i) {
    const SortColours& c = st_.colours;
    ReportPrinter pr(*this);
    const std::string& key = st_.table.key(i);
    if (st_.table.area(i) != st_.table.area(i - 1)) {
        pr.tab_to(10);
        pr.print("(");
        pr.print(key_area(key));
        pr.print(") section");
    }
    const int r = key_record_number(key);
    ContactRecord rec = st_.band->read_record(r);

    screen_.locate(23, 25);
    // The call before was shown in reverse; this line's texts stand on the background again.
    screen_.color(c.heading, c.background);
    screen_.print("Printing..");
    fg(c.accent);
    screen_.print(using_commas(r, 5));
    screen_.print("   ");
    screen_.color(c.background, c.bright);
    screen_.print(key_call(key));

    pr.tab_to(25);
    pr.print(using_commas(r, 5));
    pr.tab_to(36);
    pr.print(key_call(key));
    pr.tab_to(51);
    pr.print(rec.section);
    pr.tab_to(65);
    pr.print(rec.time);
    pr.line_end();
    if (++st_.lines_on_page == contacts_per_page && i < st_.contacts) {
        pr.form_feed();
        pr.line_end();
        print_heading(i, false);
    }
}

template <class Item>
void Sorter::ReportPrinter::send(Item item) {
    bool told = false;
    for (;;) {
        try {
            item(s_.p_.printer);
            break;
        } catch (const Failure& f) {
            if (f.code != failure::device_fault && f.code != failure::out_of_paper) throw;
            s_.show_printer_fault(f);
            told = true;
        }
        // The pause keeps a printer that fails at once from turning this into a busy loop;
        // F1 and F2 still leave.
        s_.wait_a_moment(printer_retry_ticks);
    }
    if (told) s_.clear_printer_fault();
}

void Sorter::ReportPrinter::print(std::string_view text) {
    send([text](Printer& p) { p.print(text); });
}
void Sorter::ReportPrinter::tab_to(int col) {
    send([col](Printer& p) { p.tab_to(col); });
}
void Sorter::ReportPrinter::line_end() {
    send([](Printer& p) { p.line_end(); });
}
void Sorter::ReportPrinter::form_feed() {
    send([](Printer& p) { p.form_feed(); });
}
void Sorter::ReportPrinter::flush() {
    send([](Printer& p) { p.flush(); });
}

void Sorter::show_printer_fault(const Failure& f) {
    const SortColours& c = st_.colours;
    screen_.color(c.bright, c.alert);
    at(22, 2, fit_centred("PRINTER IS EITHER NOT SELECTED OR OUT OF PAPER", 78));
    // A file or device the system refused says what and why; the path gives way to the reason.
    std::string why = f.sys_errno != 0 ? std::string(f.what()) : std::string();
    const std::string retry = "Trying again every second.  F1 or F2 stops.";
    const size_t room = 78 - 2 - retry.size() - 3;
    if (why.size() > room) why = "..." + why.substr(why.size() - (room - 3));
    at(24, 2, fit_centred(why.empty() ? retry : why + ".  " + retry, 78));
    screen_.color(c.bright, c.background);
}

void Sorter::clear_printer_fault() {
    screen_.color(st_.colours.bright, st_.colours.background);
    at(22, 2, std::string(78, ' '));
    at(24, 2, std::string(78, ' '));
}

Sorter::Stage Sorter::closing_menu() {
    const SortColours& c = st_.colours;
    screen_.color(c.bright, c.alert);
    at(22, 2, std::string(78, ' '));
    screen_.line_end();
    // 80 characters from column 2: the fit rule puts them on row 25 from column 1.
    at(24, 2, " <1>. Print another log   <2>. Quit and exit   <3>. Re-run Vantrel Mono program ");
    at(23, 2, std::string(26, ' '));
    screen_.print(plain_number(st_.contacts));
    screen_.print("Contacts printed" + std::string(32, ' '));
    Key choice;
    if (st_.typed_while_printing.empty()) {
        choice = console_.wait_key();
    } else {
        choice = st_.typed_while_printing.front();
        st_.typed_while_printing.pop_front();
    }
    switch (choice.code) {
        case '1':
            st_ = State{};
            return Stage::start;
        case '2':
            screen_.color(c.bright, c.background);
            return Stage::end;
        case '3':
            hand_back();
        default:
            return Stage::end;
    }
}

void Sorter::hand_back() {
    auto path = p_.programs.locate("VT-MONO");
    if (!path) throw Failure(failure::file_not_found, "VT-MONO not found");
    throw EndProgram{0, *path};
}

}  // namespace vt
