#include "logger/field_editor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/timebase.h"
#include "logger/logger.h"
#include "logger/screen_text.h"

namespace vt {
namespace {

bool is_letter(char c) {
    return static_cast<unsigned char>(c) > 64;
}

}  // namespace

EditKey shared_edit_key(Field& f, TextScreen& s, Key k) {
    if (k.code == Key::backspace) {
        if (f.pos > 0) {
            put_text(s, f.row, f.col + f.pos, "_");
            --f.pos;
            f.text.resize(f.pos);
        }
        return f.pos == 0 ? EditKey::emptied : EditKey::rubbed_out;
    }
    if (k.code == Key::enter) {
        f.text.resize(f.pos);
        return EditKey::entered;
    }
    return EditKey::other;
}

void edit_field(Field& f, TextScreen& s, FieldSurroundings& around) {
    bool dash_before_letter = std::exchange(f.dash_before_letter, false);
    bool dash_after_letter = std::exchange(f.dash_after_letter, false);
    f.pos = 0;
    f.text.clear();
    put_text(s, f.row, f.col + 1, std::string(f.max, '_'));
    put_text(s, f.row, f.col, std::string(1, char(26)));
    const bool upper = f.chars.size() < 40;
    for (;;) {
        // The live items first, then the wait: the screen is sent as the wait begins, so the
        // clock and the rate display are right from the first moment, and a function key
        // served in the wait finds the field's colours.
        around.show_live_items(f.clock_col);
        s.locate(f.row, f.col, true);
        Key k = around.wait_for_key();
        if (upper) k = k.upper_case();
        if (k.none()) continue;
        around.key_came();

        around.click();
        char c = static_cast<char>(k.code);
        if (k.is_char() && k.code != 0 && f.chars.find(c) != std::string::npos) {
            if (f.pos >= f.max) {
                // A key at a full field takes the place of the last character.
                around.limit();
                f.pos = f.max - 1;
                f.text.resize(f.pos);
            }
            if (is_letter(c) && dash_before_letter) {
                dash_before_letter = false;
                if (f.pos + 2 > f.max) {
                    f.pos = f.max - 2;
                    f.text.resize(f.pos);
                }
                put_text(s, f.row, f.col + f.pos + 1, std::string("-") + c);
                f.pos += 2;
                f.text += '-';
                f.text += c;
            } else {
                ++f.pos;
                put_text(s, f.row, f.col + f.pos, std::string(1, c));
                f.text += c;
                if (is_letter(c) && dash_after_letter) {
                    dash_after_letter = false;
                    // No room for the hyphen in the last cell: the entry is rebuilt later.
                    if (f.pos < f.max) {
                        put_text(s, f.row, f.col + f.pos + 1, "-");
                        ++f.pos;
                        f.text += '-';
                    }
                }
            }
            continue;
        }
        switch (shared_edit_key(f, s, k)) {
            case EditKey::emptied:
                around.limit();
                continue;
            case EditKey::rubbed_out:
                continue;
            case EditKey::entered:
                return;
            case EditKey::other:
                break;
        }
        around.refusal();
    }
}

double Logger::ticks_to_next_change() {
    double t = p_.clock.timer();
    double wait = 1.0 - std::fmod(t, 1.0);
    if (log_.records() > 0 && state_.rate_display_on) {
        wait = std::min(wait, state_.rate.seconds_to_next_second(t));
    }
    // A radio is asked twice a second, and its answer taken at the next wake.
    if (p_.rig) wait = std::min(wait, 0.25);
    // The timer moves in whole ticks: a change shows at most one tick late.
    return std::clamp(std::ceil(wait * ticks_per_second), 1.0, ticks_per_second);
}

void Logger::edit_field() {
    // The logger's screen around its fields: the clock and, once there is a contact, the rate
    // display; the keys' tones as the variant gives them.
    struct Surroundings final : FieldSurroundings {
        Logger& l;
        explicit Surroundings(Logger& logger) : l(logger) {}
        bool rate_shown() const { return l.log_.records() > 0 && l.state_.rate_display_on; }
        void show_live_items(int clock_col) override {
            // Midnight: the time since the last contact counts on across it (the rate display
            // takes the day's turn), so the timer is not restarted and no seconds are lost.
            if (l.p_.clock.timer() <= 1.0) l.put(15, 1, std::string(78, ' '));
            l.put(11, clock_col, l.p_.clock.time_text());
            if (rate_shown()) l.refresh_rate_display();
            if (l.club_watch_) l.watch_club();
            l.show_radio();
        }
        Key wait_for_key() override { return l.con_.poll(l.ticks_to_next_change()); }
        void key_came() override {
            // The time since the last contact as the key came: ENTER takes it for the interval.
            if (rate_shown()) l.state_.rate.advance(l.p_.clock.timer());
        }
        void click() override { l.sounds_.key_click(); }
        void limit() override { l.sounds_.limit_signal(); }
        void refusal() override { l.sounds_.refusal_buzz(); }
    } around(*this);
    vt::edit_field(state_.field, p_.screen, around);
}

void Logger::edit_call_field() {
    state_.field.chars = charset::call_sign;
    edit_field();
}

void Logger::edit_call_prompt_field() {
    // Only the call-sign prompt shows the band guard, however its field is left.
    struct AtCallField {
        bool& at;
        explicit AtCallField(bool& a) : at(a) { at = true; }
        ~AtCallField() { at = false; }
        AtCallField(const AtCallField&) = delete;
        AtCallField& operator=(const AtCallField&) = delete;
    } at_call_field(at_call_field_);
    edit_call_field();
}

}  // namespace vt
