// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/logger.h"

#include <cmath>
#include <new>
#include <optional>

#include "base/format.h"
#include "logger/screen_text.h"
#include "screen/frames.h"

namespace vt {

Logger::Logger(Platform& p, Variant v) : p_(p), v_(std::move(v)), con_(p) {}

void Logger::run() {
    Stage next = Stage::start_of_program;
    // The error trap runs in the loop's try, not in the handler that caught the failure: its
    // tones and waits serve function keys, and their continuations must come back here. A
    // failure while it runs (a time refused again in the clock set a key opened) is trapped in
    // turn; only a trap that keeps failing by itself ends the program.
    std::optional<Failure> caught;
    int failed_traps = 0;
    constexpr int most_failed_traps = 10;
    while (next != Stage::end_program) {
        try {
            if (caught) {
                const Failure f = *caught;
                caught.reset();
                next = error_trap(f);
                failed_traps = 0;
            } else {
                next = run_stage(next);
            }
        } catch (const ContinueAt& c) {
            failed_traps = 0;
            next = c.stage;
        } catch (const Failure& f) {
            if (++failed_traps > most_failed_traps) throw;
            caught = f;
        } catch (const std::bad_alloc&) {
            if (++failed_traps > most_failed_traps) throw;
            caught = Failure(7, "out of memory");
        }
    }
    p_.display.refresh(p_.screen);
}

Stage Logger::run_stage(Stage st) {
    // Every stage but the first steps of the start belongs to the main region unless it says
    // otherwise.
    if (st != Stage::start_of_program) set_region(ErrorRegion::main_screen);
    switch (st) {
        case Stage::start_of_program:
            return start_of_program();
        case Stage::title_block:
            return title_block();
        case Stage::load_band_file:
            return load_band_file();
        case Stage::show_band_heading:
            return show_band_heading();
        case Stage::redraw_main_screen:
            return redraw_main_screen();
        case Stage::restart_call_prompt:
            return restart_call_prompt();
        case Stage::call_prompt:
            return call_prompt();
        case Stage::club_name_screen:
            return club_name_screen();
        case Stage::clock_set:
            return clock_set();
        case Stage::end_program:
            break;
    }
    return Stage::end_program;
}

void Logger::put(int row, int col, const std::string& text) {
    put_text(p_.screen, row, col, text);
}

void Logger::alert_bar(int text_fg) {
    if (v_.mono)
        colors(0, 15);
    else
        colors(text_fg, v_.alert);
}

void Logger::heading_on_background() {
    colors(v_.heading, v_.background);
}

std::string Logger::band_mode_name() const {
    const std::string& b = log_.file_name();
    return b.size() >= 4 ? b.substr(0, b.size() - 4) : std::string();
}

Stage Logger::start_of_program() {
    set_region(ErrorRegion::start_up);
    p_.screen.set_window(1, 25);
    p_.screen.color(v_.normal, v_.background, 0);
    p_.screen.clear_window_and_key_line();
    // The colour roles are the variant's; the initial values are a fresh state.
    state_ = LoggerState{};
    // A replica of another laptop's station is refused before anything, the lock file
    // included, is written into it.
    club_ = Club::of(p_.dir.path(), p_.folders);
    if (club_) refuse_replica();
    if (auto refused = lock_.acquire(p_.dir.path(), v_.program)) {
        if (refused->in_use) refuse_folder_in_use(refused->text);
        refuse_unlockable_folder(refused->text);
    }
    if (club_) claim_station();
    return title_block();
}

void Logger::refuse_replica() {
    const std::string me = machine_identity();
    if (auto claim = read_station_claim(p_.dir)) {
        if (claim->machine == me) return;
        // A replica: its owner writes it, and a second writer would fork the station's log.
        draw_title_block();
        p_.screen.set_window(6, 24);
        heading_on_background();
        put(9, 5, "This station folder belongs to another laptop:");
        colors(v_.bright, v_.background);
        put(11, 5, fit("station " + claim->station + ", laptop " + claim->machine, 74));
        colors(v_.normal, v_.background);
        put(13, 5, "It is a copy kept in step with that laptop.  Nothing was written here.");
        put(15, 5, "Log in this laptop's own station folder.  Press any key to end.");
        con_.wait_key();
        throw EndProgram{1, "",
                         "station folder " + claim->station + " belongs to laptop " +
                             claim->machine + "; this laptop is " + me};
    }
}

void Logger::claim_station() {
    if (read_station_claim(p_.dir)) return;  // ours: a replica was refused before
    const StationClaim mine{club_->station(), machine_identity()};
    write_or_ask(std::string(station_file) + " NOT saved",
                 [&] { p_.dir.replace(station_file, station_claim_text(mine)); });
}

double Logger::event_start() const {
    if (club_) {
        if (auto first = club_->earliest_start()) return first->seconds;
    }
    return state_.start_time;
}

void Logger::refuse_folder_in_use(const std::string& holder) {
    // Two loggers in one folder would both write the same next record: one contact would be
    // lost without a word. Nothing is written here.
    draw_title_block();
    p_.screen.set_window(6, 24);
    heading_on_background();
    put(9, 5, "This contest folder is in use by another logger:");
    colors(v_.bright, v_.background);
    put(11, 5, fit(holder, 74));
    colors(v_.normal, v_.background);
    put(13, 5, "Only one logger may log in a folder at a time.  Nothing was written here.");
    put(15, 5, "Use that logger, or end it first.  Press any key to end.");
    con_.wait_key();
    throw EndProgram{1, "", "this contest folder is in use by " + holder};
}

void Logger::refuse_unlockable_folder(const std::string& why) {
    // Without its lock nothing keeps a second logger out, and two loggers in one folder lose
    // contacts: no start without it.
    draw_title_block();
    p_.screen.set_window(6, 24);
    heading_on_background();
    put(9, 5, "This contest folder cannot be locked for this logger:");
    colors(v_.bright, v_.background);
    put(11, 5, fit(why, 74));
    colors(v_.normal, v_.background);
    put(13, 5, "Without the lock another logger could log here too.  Nothing was written.");
    put(15, 5, "Mend the lock file, then start again.  Press any key to end.");
    con_.wait_key();
    throw EndProgram{1, "", "this contest folder cannot be locked: " + why};
}

void Logger::draw_title_block() {
    TextScreen& s = p_.screen;
    s.set_window(1, 25);
    colors(v_.normal, v_.background);
    s.clear_window_and_key_line();
    alert_bar(v_.bright);
    put(1, 1, std::string(80, ' '));
    put(1, 5, v_.title);
    colors(v_.accent, v_.background);
    put(3, 37, " by ");
    put(4, 30, " Brannoch QQ9ZZ ");
}

Stage Logger::title_block() {
    set_region(ErrorRegion::start_up);
    // As at the first start, no key of the main screen acts before the main screen is back.
    con_.disarm_all();
    draw_title_block();
    if (!notice_.empty()) {
        alert_bar(v_.bright);
        put(25, 1, fit(notice_, 80));
        colors(v_.normal, v_.background);
        notice_.clear();
    }
    p_.screen.set_window(6, 24);
    set_region(ErrorRegion::main_screen);
    // A state file that is missing or damaged is the first run for its value: the error trap
    // opens the club name screen, which with the band prompt offers what could be read.
    if (!read_contest_state()) throw Failure(failure::file_not_found, "a state file is missing");
    state_.clock_set_at_start = true;
    return startup_questions();
}

void Logger::save_clock_offset() {
    const double offset = static_cast<double>(p_.clock.offset_seconds());
    write_or_ask(std::string(clock_offset_file) + " NOT saved",
                 [&] { write_state_number(p_.dir, clock_offset_file, offset); });
}

Key Logger::clock_wait() {
    for (;;) {
        fg(v_.bright);
        put(11, 5, p_.clock.time_text());
        const Key k = con_.poll(ticks_to_next_change());
        if (k.none()) continue;
        return k.upper_case();
    }
}

Stage Logger::startup_questions() {
    con_.arm(1, [this] { help_.show_clock_help(); });
    p_.screen.set_window(9, 24);
    colors(v_.frame, v_.background);
    draw_entry_frame(p_.screen);
    fg(v_.bright);
    put(10, 5, "  Zulu");
    fg(14);
    put(10, 26, "Do you have a PRINTER connected?  Y/");
    fg(v_.bright);
    p_.screen.print("N=<ENTER>");
    const std::string problem = p_.printer.setting_problem();
    if (!problem.empty()) {
        p_.screen.set_window(1, 25);
        alert_bar(v_.bright);
        put(25, 1, fit(problem, 80));
        p_.screen.set_window(9, 24);
        colors(v_.bright, v_.background);
    }
    Key k = clock_wait();
    if (k.code == 'Y') {
        state_.printer_on = true;
        printer_test();
    } else {
        state_.printer_on = false;
    }
    fg(14);
    put(10, 26, "Is the clocks time correct??   N/");
    fg(v_.bright);
    p_.screen.print("Y=<ENTER>       ");
    // A printer problem took row 25 for the printer question; what the start found comes back.
    if (!problem.empty()) show_start_note();
    k = clock_wait();
    if (k.code == 'N') return clock_set();
    return Stage::load_band_file;
}

Stage Logger::load_band_file() {
    state_.clock_set_at_start = false;
    // No function key acts until the new band's main screen stands: one served during the
    // load or the heading (an operator silencing the sweep, say) would continue with the
    // screen, or the count, of the band before. Such a key waits for the call-sign prompt.
    con_.disarm_all();
    std::optional<BandFile> opened;
    bool no_file = false;
    // A new band file that the disk refuses to make (or to make durable) is told like any
    // refused write; dropped, the band prompt asks again.
    const bool made = write_or_ask(log_.file_name() + " NOT made", [&] {
        try {
            opened.emplace(p_.dir, log_.file_name());
        } catch (const Failure& e) {
            if (e.code != failure::bad_file_name) throw;
            no_file = true;
        }
    });
    if (no_file) {
        // A link out of the contest folder, or something else that is no file: never logged
        // into. The band prompt asks for another.
        set_start_note(log_.file_name() + " is no file of this folder: choose another band");
        return ask_for_band();
    }
    if (!made) return ask_for_band();
    BandFile& f = *opened;
    p_.screen.set_window(6, 24);
    put(7, 20, "         > >  S T A N D B Y  < <           ");
    // Loading waits for no key: the screen is sent as it goes, or the operator would see
    // neither the STANDBY line nor the count.
    con_.show();
    // Each record's call on row 8 as it is read.
    const std::string name = band_mode_name();
    log_.load(f, [&](int p, const ContactRecord& r) {
        put(8, 25, "Loading" + plain_number(p) + r.call + " for " + name);
        con_.show_progress();
    });
    if (log_.records() > 0) con_.show();  // the last count, before it is blanked
    f.close();
    put(8, 25, std::string(50, ' '));
    sounds_.sweep_up();
    return Stage::show_band_heading;
}

Stage Logger::show_band_heading() {
    // No main screen without a band: a contact there would have no file to go to.
    if (log_.file_name().empty()) return ask_for_band();
    TextScreen& s = p_.screen;
    s.set_window(6, 24);
    put(7, 1, std::string(78, ' '));
    if (v_.mono) colors(15, v_.background);
    put(6, 1, std::string(80, ' '));
    heading_on_background();
    put(6, centred_column(static_cast<int>(state_.club_name.size())), state_.club_name);
    fg(v_.accent);
    put(7, 29, " is now logging ");
    fg(v_.bright);
    s.print(band_mode_name());
    s.print(" ");
    colors(v_.normal, v_.background);
    state_.rate.start(p_.clock.timer());
    if (state_.printer_on) print_page_header();
    return Stage::redraw_main_screen;
}

void Logger::draw_column_heads() {
    alert_bar(v_.bright);
    put(10, 4, " Contact ");
    put(10, 20, "  Zulu ");
    put(10, 39, " Call Sign ");
    put(10, 59, " Class/Sect ");
}

Stage Logger::redraw_main_screen() {
    con_.arm(1, [this] {
        border_back();
        help_.show_call_sign_help();
        continue_at(Stage::redraw_main_screen);
    });
    TextScreen& s = p_.screen;
    // Whatever screen came before (a function key may leave one mid-flash), the main screen
    // has its own colours, border and rate display.
    border_back();
    state_.rate_display_on = true;
    s.set_window(8, 24);
    colors(v_.normal, v_.background);
    s.clear_window();
    colors(v_.frame, v_.background);
    draw_entry_frame(s);
    draw_column_heads();
    colors(v_.normal, v_.background);
    return Stage::restart_call_prompt;
}

}  // namespace vt
