// SPDX-License-Identifier: GPL-3.0-or-later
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

// How often a radio's exchange is taken on while the logger waits.
constexpr double rig_wake = 0.25;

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
    // One update a second: every live item (the clock, the time since the last contact, the
    // average, the projection) is drawn at the clock's turn of the second, so the terminal is
    // woken once a second. The time since the last contact still counts from the contact.
    double t = p_.clock.timer();
    const double to_clock = 1.0 - std::fmod(t, 1.0);
    double wait = to_clock;
    if (log_.records() > 0 && state_.rate_display_on) {
        // Its second turning within a tick after the clock's: the update waits for it, so that
        // its seconds count on evenly rather than now at the clock's tick, now at the next.
        const double later = state_.rate.seconds_to_next_second(t) - wait;
        if (later >= 0 && later <= 1.0 / ticks_per_second + 1e-6) wait += later;
    }
    // A radio is asked twice a second and its answer taken at the next wake: it wakes the
    // logger every quarter second, but a wake that changes no cell sends nothing, and none
    // falls between the clock's turn and the update that waits for the time since. The timer
    // may lag the clock by a tick: the radio's wake ends a tick before the clock's turn or
    // is not taken.
    const double rig_ticks = std::ceil(rig_wake * ticks_per_second - 1e-6) + 0.02;
    if (p_.rig && to_clock * ticks_per_second - 1.0 > rig_ticks) wait = std::min(wait, rig_wake);
    // The timer moves in whole ticks: a change shows at most one tick late. The wait is whole
    // ticks and a millisecond more, so that it ends inside the tick it is for: the clock's
    // second and the timer's are then both turned when the screen is drawn.
    return std::clamp(std::ceil(wait * ticks_per_second - 1e-6), 1.0, std::ceil(ticks_per_second)) +
           0.02;
}

void Logger::edit_field() {
    // The logger's screen around its fields: the clock and, once there is a contact, the rate
    // display; the keys' tones as the variant gives them.
    struct Surroundings final : FieldSurroundings {
        Logger& l;
        explicit Surroundings(Logger& logger) : l(logger) {}
        bool rate_shown() const { return l.log_.records() > 0 && l.state_.rate_display_on; }
        void show_live_items(int clock_col) override {
            // A wake between the clock's turns is the radio's: only the radio is drawn then,
            // so that the rest (the time since the last contact turns at its own moment)
            // changes at the clock's tick alone and an idle second is one update.
            const std::string now = l.p_.clock.time_text();
            if (key_since_ || now != drawn_time_ || l.con_.served() != served_) {
                key_since_ = false;
                drawn_time_ = now;
                served_ = l.con_.served();
                // Midnight: the time since the last contact counts on across it (the rate
                // display takes the day's turn), so the timer is not restarted and no seconds
                // are lost.
                if (l.p_.clock.timer() <= 1.0) l.put(15, 1, std::string(78, ' '));
                l.put(11, clock_col, now);
                if (rate_shown()) l.refresh_rate_display();
                if (l.club_watch_) l.watch_club();
            }
            l.show_radio();
        }
        Key wait_for_key() override { return l.con_.poll(l.ticks_to_next_change()); }
        void key_came() override {
            key_since_ = true;
            // The time since the last contact as the key came: ENTER takes it for the interval.
            if (rate_shown()) l.state_.rate.advance(l.p_.clock.timer());
        }
        void click() override { l.sounds_.key_click(); }
        void limit() override { l.sounds_.limit_signal(); }
        void refusal() override { l.sounds_.refusal_buzz(); }

        std::string drawn_time_;  // the clock as the live items were last drawn
        long served_ = -1;
        bool key_since_ = true;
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
