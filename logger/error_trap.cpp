#include "logger/error_trap.h"

#include <string>

#include "base/format.h"
#include "logger/logger.h"

namespace vt {

TrapRule trap_rule(int code, int line) {
    if (code == failure::file_not_found) return TrapRule::missing_file;
    if (code == failure::illegal_function_call && line == error_line::after_clock)
        return TrapRule::clock_refused;
    if (code == failure::overflow) return TrapRule::overflow;
    if (code == failure::device_timeout && line == error_line::printer_test)
        return TrapRule::printer_test_timeout;
    if (code == failure::device_timeout) return TrapRule::printer_timeout;
    if (code == failure::device_fault || code == failure::out_of_paper)
        return TrapRule::printer_fault;
    return TrapRule::program_error;
}

// The printer stopped answering: switched off, and the screen brought back from the band file
// (the contact being printed is already in it).
static Stage printer_timed_out(Logger& l) {
    LoggerState& s = l.state();
    const Variant& v = l.variant();
    s.printer_on = 0;
    if (v.mono) {
        // No reload here: the count must still follow the band file, or the next contact
        // overwrites one already in it.
        s.contact_number = s.records + 1;
        l.colors(v.bright, v.background);
        l.play_sweep_down();
        return Stage::redraw_main_screen;
    }
    l.scr().set_window(1, 24);
    l.put(1, 1, "OFF");
    return Stage::load_band_file;
}

void Logger::printer_item(const std::function<void()>& item) {
    for (;;) {
        try {
            item();
            return;
        } catch (const Failure& f) {
            switch (trap_rule(f.code, s_.error_line)) {
                case TrapRule::printer_test_timeout:
                    s_.printer_on = 0;
                    return;
                case TrapRule::printer_timeout:
                    continue_at(printer_timed_out(*this));
                case TrapRule::printer_fault:
                    put(13, 4, std::string(70, ' '));
                    put(13, 4,
                        "  Printer has lost power or is out of paper.  Check and <ENTER> to cont.  ");
                    con_.wait_key();
                    colors(v_.normal, v_.background);
                    put(13, 4, std::string(74, ' '));
                    continue;
                default:
                    throw;
            }
        }
    }
}

Stage Logger::error_trap(const Failure& f) {
    switch (trap_rule(f.code, s_.error_line)) {
        case TrapRule::missing_file:
            con_.arm(1, [this] { show_band_help(); });
            return Stage::club_name_screen;
        case TrapRule::clock_refused:
            play_rising_alert();
            s_.field.pos = 0;
            return Stage::clock_set;
        case TrapRule::overflow:
            restart_last_contact_timer();
            return Stage::restart_call_prompt;
        case TrapRule::printer_test_timeout:
        case TrapRule::printer_timeout:
            return printer_timed_out(*this);
        case TrapRule::printer_fault:
            // Every printer call retries where it is made; one that got here has nothing to
            // retry, so the prompt comes back.
            return Stage::restart_call_prompt;
        case TrapRule::program_error:
            break;
    }
    error_report(f.code);
    return Stage::end_program;
}

void Logger::save_screen() {
    con_.beep();
    auto image = p_.screen.image();
    std::string bytes;
    bytes += static_cast<char>(253);
    bytes += static_cast<char>(v_.screen_segment & 0xFF);
    bytes += static_cast<char>(v_.screen_segment >> 8);
    bytes += '\0';
    bytes += '\0';
    bytes += static_cast<char>(4000 & 0xFF);
    bytes += static_cast<char>(4000 >> 8);
    bytes.append(reinterpret_cast<const char*>(image.data()), image.size());
    p_.dir.replace("ER-SCREN.DAT", bytes);
    con_.beep();
}

void Logger::error_report(int code) {
    TextScreen& s = p_.screen;
    s.set_window(9, 25);
    alert_bar(v_.bright);
    put(25, 1, "          Program ERROR " + plain_number(code) +
                   " detected.   Press F1 for more help details.        ");
    // Each file is tried on its own: a full disk must not keep the other from being written.
    std::string trouble;
    try {
        p_.dir.append("err-log.dat", "Error  " + std::to_string(code) + " at " +
                                         p_.clock.time_text() + " on " + p_.clock.date_text() +
                                         "\r\n");
    } catch (const Failure& f) {
        trouble = "err-log.dat could not be written (error " + std::to_string(f.code) + ")";
    }
    try {
        save_screen();
    } catch (const Failure& f) {
        if (!trouble.empty()) trouble += ";  ";
        trouble += "ER-SCREN.DAT could not be written (error " + std::to_string(f.code) + ")";
    }
    colors(v_.bright, v_.background);
    if (!trouble.empty()) {
        fg(v_.mono ? 15 : v_.alert);
        put(10, 3, fit(trouble, 76));
        colors(v_.bright, v_.background);
    }
    show_error_help();
    // The screen goes with the terminal: the error and where its report is are told after.
    const std::string folder = p_.dir.absolute_path();
    std::string told = "program error " + std::to_string(code) + " (" + failure_meaning(code) +
                       "); the screen is saved in " + folder + "/ER-SCREN.DAT and the error " +
                       "noted in " + folder + "/err-log.dat";
    if (!trouble.empty()) told += " (" + trouble + ")";
    throw EndProgram{1, "", told};
}

}  // namespace vt
