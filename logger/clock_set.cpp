// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/logger.h"
#include "screen/frames.h"

namespace vt {

Stage Logger::after_clock_set() const {
    return state_.clock_set_at_start ? Stage::load_band_file : Stage::redraw_main_screen;
}

Stage Logger::clock_set() {
    TextScreen& s = p_.screen;
    Field& f = state_.field;
    for (;;) {
        f.text.clear();
        f.pos = 0;
        colors(v_.frame, v_.background);
        sounds_.sweep_up();
        con_.arm(1, [this] { help_.show_clock_help(); });
        s.set_window(8, 24);
        s.clear_window();
        f.clock_col = 5;
        fg(v_.frame);
        draw_entry_frame(s);
        colors(v_.bright, v_.background);
        f.chars = charset::digits;
        put(10, 63, "HH:MM:SS");
        fg(14);
        put(11, 24, "Enter correct time in 24 hour format   ");
        s.line_end();
        heading_on_background();
        put(11, 63, "00:00:00");
        put(13, 28, "F1 for HELP <ESC> to quit");
        colors(v_.normal, v_.background);
        f.row = 11;
        f.col = 62;
        f.max = 8;
        f.pos = 0;
        if (!edit_time_field()) return after_clock_set();
        if (f.text.empty()) continue;
        set_region(ErrorRegion::after_clock_set);
        // A refused time is failure 5 here: the error trap starts this screen again.
        p_.clock.set_time(f.text);
        // The set time stays with the contest, over a restart too.
        save_clock_offset();
        state_.rate.restart_timer(p_.clock.timer());
        sounds_.sweep_down();
        s.clear_window();
        return after_clock_set();
    }
}

bool Logger::edit_time_field() {
    TextScreen& s = p_.screen;
    Field& f = state_.field;
    for (;;) {
        f.chars = charset::digits;
        // The running clock before the wait, so it shows from the first moment.
        colors(v_.note, v_.background);
        put(11, f.clock_col, p_.clock.time_text());
        put(10, f.clock_col, "  Zulu");
        colors(v_.normal, v_.background);
        s.locate(11, 62, true);
        Key k = con_.poll(ticks_to_next_change());
        if (k.code == Key::escape) {
            sounds_.sweep_down();
            s.clear_window();
            colors(v_.normal, v_.background);
            return false;
        }
        if (k.none()) continue;
        if (k.code >= '0' && k.code <= '9') {
            std::string key(1, static_cast<char>(k.code));
            if (f.pos >= 8) {
                // A digit at a full field takes the place of the last one.
                con_.beep();
                --f.pos;
                f.text.resize(f.pos);
            }
            ++f.pos;
            int at = 62 + f.pos;
            if (f.pos == 2 || f.pos == 5) {
                sounds_.key_tone(3000, 1);
                key += ':';
                ++f.pos;
            }
            if (f.pos == 8) sounds_.key_tone(3000, 6);
            colors(v_.bright, v_.background);
            put(11, at, key);
            colors(v_.normal, v_.background);
            f.text += key;
            continue;
        }
        // The field's own rub-out and ENTER; at an empty field the beep, in both builds.
        const EditKey e = shared_edit_key(f, s, k);
        if (e == EditKey::emptied) con_.beep();
        if (e == EditKey::entered) return true;
    }
}

}  // namespace vt
