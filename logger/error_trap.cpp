// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/error_trap.h"

#include <optional>
#include <string>

#include "base/format.h"
#include "base/timebase.h"
#include "logger/logger.h"

namespace vt {

TrapRule trap_rule(int code, ErrorRegion region) {
    if (code == failure::file_not_found) return TrapRule::missing_file;
    if (code == failure::illegal_function_call && region == ErrorRegion::after_clock_set)
        return TrapRule::clock_refused;
    if (code == failure::overflow) return TrapRule::overflow;
    if (code == failure::device_timeout && region == ErrorRegion::printer_test)
        return TrapRule::printer_test_timeout;
    if (code == failure::device_timeout) return TrapRule::printer_timeout;
    if (code == failure::device_fault || code == failure::out_of_paper)
        return TrapRule::printer_fault;
    return TrapRule::program_error;
}

Stage Logger::printer_timed_out() {
    state_.printer_on = false;
    if (v_.mono) {
        // No reload here: the band log's count still follows the band file.
        colors(v_.bright, v_.background);
        sounds_.sweep_down();
        return Stage::redraw_main_screen;
    }
    scr().set_window(1, 24);
    put(1, 1, "OFF");
    return Stage::load_band_file;
}

// `text` in at most `width` characters; a longer one loses its beginning, where a long path
// starts, so that the reason at its end stays.
static std::string keep_end(const std::string& text, size_t width) {
    if (text.size() <= width) return text;
    return "..." + text.substr(text.size() - (width - 3));
}

// How long the reason a printer was switched off stays up before logging goes on; keys typed
// meanwhile are kept.
static constexpr double printer_off_notice_ticks = 3 * ticks_per_second;

bool Logger::tell_printer_off(const Failure& f) {
    if (f.sys_errno == 0) return false;
    TextScreen& s = scr();
    const int fg = s.foreground(), bg = s.background();
    alert_bar(v_.bright);
    const std::string lead = "  Printer off: ";
    put(13, 4, fit(lead + keep_end(f.what(), 74 - lead.size() - 1), 74));
    s.color(fg, bg);
    sounds_.two_tone();
    return true;
}

void Logger::printer_item(const std::function<void()>& item) {
    struct Live {
        Console& con;
        Console::Handler before;
        ~Live() { con.keep_live_while_printing(std::move(before)); }
    } live{con_,
           con_.keep_live_while_printing(
               main_screen_clock_stands() ? Console::Handler([this] { draw_live_while_printing(); })
                                          : Console::Handler())};
    for (;;) {
        std::optional<Failure> failed;
        try {
            item();
            return;
        } catch (const Failure& f) {
            const TrapRule rule = trap_rule(f.code, state_.region);
            if (rule != TrapRule::printer_test_timeout && rule != TrapRule::printer_timeout &&
                rule != TrapRule::printer_fault)
                throw;
            failed = f;
        }
        // Out of the handler: the tones and waits below serve function keys, whose
        // continuations must reach the stage loop.
        const Failure& f = *failed;
        bool switch_off = false;
        switch (trap_rule(f.code, state_.region)) {
            case TrapRule::printer_test_timeout:
            case TrapRule::printer_timeout:
                switch_off = true;
                break;
            default: {
                put(13, 4, std::string(70, ' '));
                put(13, 4,
                    "  Printer has lost power or is out of paper.  Check and <ENTER> to cont.  ");
                // A fault that cannot be mended now (a disk that stays full) must not hold the
                // log: ESC goes on without the printer.
                const std::string esc = "<ESC> switches the printer off";
                const std::string why =
                    f.sys_errno != 0 ? keep_end(f.what(), 74 - 2 - 3 - esc.size() - 1) + ".  " : "";
                put(14, 4, fit("  " + why + esc, 74));
                // The next call sign, typed while the line printed, is not the answer: it is
                // kept for the call-sign field. The clock and the rate display run on meanwhile,
                // as in every other wait on the printer.
                const Key k = con_.wait_new_key(live_main_screen(true));
                colors(v_.normal, v_.background);
                put(13, 4, std::string(74, ' '));
                put(14, 4, std::string(74, ' '));
                if (k.code != Key::escape) continue;
                switch_off = true;
                break;
            }
        }
        if (!switch_off) continue;
        const bool told = tell_printer_off(f);
        if (state_.region == ErrorRegion::printer_test) {
            // The start-up goes on to the clock question with the reason still up.
            state_.printer_on = false;
            return;
        }
        if (told) con_.wait_ticks(printer_off_notice_ticks);
        continue_at(printer_timed_out());
    }
}

Stage Logger::error_trap(const Failure& f) {
    switch (trap_rule(f.code, state_.region)) {
        case TrapRule::missing_file:
            con_.arm(1, [this] { help_.show_band_help(); });
            return Stage::club_name_screen;
        case TrapRule::clock_refused:
            sounds_.rising_alert();
            state_.field.pos = 0;
            return Stage::clock_set;
        case TrapRule::overflow:
            state_.rate.restart_timer(p_.clock.timer());
            return Stage::restart_call_prompt;
        case TrapRule::printer_test_timeout:
        case TrapRule::printer_timeout:
            return printer_timed_out();
        case TrapRule::printer_fault:
            // Every printer call retries where it is made; one that got here has nothing to
            // retry, so the prompt comes back.
            return Stage::restart_call_prompt;
        case TrapRule::program_error:
            break;
    }
    error_report(f);
    return Stage::end_program;
}

// Why a crash-report file was not written, in the fewest words.
static std::string why_not_written(const Failure& f) {
    return f.sys_errno != 0 ? system_reason(f.sys_errno) : "error " + std::to_string(f.code);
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

void Logger::error_report(const Failure& f) {
    const int code = f.code;
    TextScreen& s = p_.screen;
    s.set_window(9, 25);
    alert_bar(v_.bright);
    put(25, 1,
        "          Program ERROR " + plain_number(code) +
            " detected.   Press F1 for more help details.        ");
    // A file the system refused is named with the reason: the crash line alone cannot tell a
    // full disk from a fault of the program.
    const bool about_a_file = f.sys_errno != 0;
    const std::string detail = failure_detail(f);
    // Each file is tried on its own: a full disk must not keep the other from being written.
    std::string trouble;
    bool log_written = false, screen_written = false;
    try {
        p_.dir.append("err-log.dat", "Error  " + std::to_string(code) + " at " +
                                         p_.clock.time_text() + " on " + p_.clock.date_text() +
                                         (about_a_file ? ": " + detail : "") + "\r\n");
        log_written = true;
    } catch (const Failure& e) {
        trouble = "err-log.dat could not be written (" + why_not_written(e) + ")";
    }
    try {
        save_screen();
        screen_written = true;
    } catch (const Failure& e) {
        if (!trouble.empty()) trouble += ";  ";
        trouble += "ER-SCREN.DAT could not be written (" + why_not_written(e) + ")";
    }
    colors(v_.bright, v_.background);
    if (!trouble.empty()) {
        fg(v_.alert);
        put(10, 3, fit(trouble, 76));
        colors(v_.bright, v_.background);
    }
    if (about_a_file) {
        fg(v_.alert);
        put(13, 3, fit(std::to_string(code) + " " + detail, 76));
        colors(v_.bright, v_.background);
    }
    help_.show_error_help(log_written, screen_written);
    // The screen goes with the terminal: the error and where its report is are told after.
    const std::string folder = p_.dir.absolute_path();
    // A file failure says the system's reason and the file; any other its number's meaning.
    std::string told = "program error " + std::to_string(code) +
                       (about_a_file ? " " + detail : " (" + failure_meaning(code) + ")");
    if (screen_written && log_written)
        told += "; the screen is saved in " + folder + "/ER-SCREN.DAT and the error noted in " +
                folder + "/err-log.dat";
    else if (screen_written)
        told += "; the screen is saved in " + folder + "/ER-SCREN.DAT";
    else if (log_written)
        told += "; the error is noted in " + folder + "/err-log.dat";
    if (!trouble.empty()) told += " (" + trouble + ")";
    throw EndProgram{1, "", told};
}

}  // namespace vt
