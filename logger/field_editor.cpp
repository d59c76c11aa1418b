#include <algorithm>
#include <cmath>
#include <utility>

#include "base/timebase.h"
#include "logger/logger.h"

namespace vt {

void Logger::sound(int hz, double ticks) {
    if (ticks <= 0) return;
    con_.tone(hz, ticks);
}

double Logger::ticks_to_next_change() {
    double t = p_.clock.timer();
    double wait = 1.0 - std::fmod(t, 1.0);
    if (s_.contact_number > 1 && s_.rate_display_on) {
        wait = std::min(wait, s_.rate.seconds_to_next_second(t));
    }
    // The timer moves in whole ticks: a change shows at most one tick late.
    return std::clamp(std::ceil(wait * ticks_per_second), 1.0, ticks_per_second);
}

void Logger::key_sound(int hz, double ticks) {
    if (ticks <= 0) return;
    con_.key_tone(hz, ticks);
}

void Logger::key_click() { key_sound(v_.click.hz, v_.click.ticks * s_.sound_on); }
void Logger::refusal_buzz() { key_sound(v_.buzz.hz, v_.buzz.ticks * s_.sound_on); }

void Logger::limit_signal() {
    // Like a key's tone, the beep is left out when the next key is already there: a paste
    // into a full field rings once, not once a key.
    if (v_.limit_is_beep) {
        if (!con_.key_waiting()) con_.beep();
    } else {
        key_sound(v_.limit_tone.hz, v_.limit_tone.ticks * s_.sound_on);
    }
}

void Logger::flash_tone(int hz, double ticks) {
    if (s_.sound_on) sound(hz, ticks);
    else con_.wait_ticks(ticks);
}

void Logger::play_sweep_up() {
    if (!s_.sound_on) return;
    for (int hz = 999; hz <= 2599; hz += 100) sound(hz, hz / 10000.0);
}

void Logger::play_sweep_down() {
    if (!s_.sound_on) return;
    for (int hz = 2599; hz >= 999; hz -= 100) sound(hz, hz / 10000.0);
}

void Logger::play_rising_alert() {
    if (!s_.sound_on) return;
    for (int hz = 1000; hz <= 1500; hz += 100) sound(hz, hz / 1000.0);
}

void Logger::play_two_tone() {
    if (!s_.sound_on) return;
    sound(600, 3);
    sound(350, 5);
}

void Logger::toggle_sound() {
    if (s_.sound_on) {
        s_.sound_on = 0;
    } else {
        s_.sound_on = 1;
        play_rising_alert();
    }
}

void Logger::edit_call_field() {
    s_.field.chars = charset::call_sign;
    edit_field();
}

static bool is_letter(char c) { return static_cast<unsigned char>(c) > 64; }

void Logger::edit_field() {
    Field& f = s_.field;
    TextScreen& s = p_.screen;
    bool dash_before_letter = std::exchange(f.dash_before_letter, false);
    bool dash_after_letter = std::exchange(f.dash_after_letter, false);
    f.pos = 0;
    f.text.clear();
    put(f.row, f.col + 1, std::string(f.max, '_'));
    put(f.row, f.col, std::string(1, char(26)));
    const bool upper = f.chars.size() < 40;
    for (;;) {
        // Midnight: the time since the last contact counts on across it (the rate display
        // takes the day's turn), so the timer is not restarted and no seconds are lost.
        if (p_.clock.timer() <= 1.0) put(15, 1, std::string(78, ' '));
        // The live items first, then the wait: the screen is sent as the wait begins, so the
        // clock and the rate display are right from the first moment, and a function key
        // served in the wait finds the field's colours.
        put(11, f.clock_col, p_.clock.time_text());
        if (s_.contact_number > 1 && s_.rate_display_on) refresh_rate_display();
        s.locate(f.row, f.col, true);
        Key k = con_.poll(ticks_to_next_change());
        if (upper) k = k.upper_case();
        if (k.none()) continue;
        // The time since the last contact as the key came: ENTER takes it for the interval.
        if (s_.contact_number > 1 && s_.rate_display_on) s_.rate.advance(p_.clock.timer());

        key_click();
        char c = static_cast<char>(k.code);
        if (k.is_char() && k.code != 0 && f.chars.find(c) != std::string::npos) {
            if (f.pos >= f.max) {
                // A key at a full field takes the place of the last character.
                limit_signal();
                f.pos = f.max - 1;
                f.text.resize(f.pos);
            }
            if (is_letter(c) && dash_before_letter) {
                dash_before_letter = false;
                if (f.pos + 2 > f.max) {
                    f.pos = f.max - 2;
                    f.text.resize(f.pos);
                }
                put(f.row, f.col + f.pos + 1, std::string("-") + c);
                f.pos += 2;
                f.text += '-';
                f.text += c;
            } else {
                ++f.pos;
                put(f.row, f.col + f.pos, std::string(1, c));
                f.text += c;
                if (is_letter(c) && dash_after_letter) {
                    dash_after_letter = false;
                    // No room for the hyphen in the last cell: the entry is rebuilt later.
                    if (f.pos < f.max) {
                        put(f.row, f.col + f.pos + 1, "-");
                        ++f.pos;
                        f.text += '-';
                    }
                }
            }
            continue;
        }
        if (k.code == Key::backspace) {
            if (f.pos > 0) {
                put(f.row, f.col + f.pos, "_");
                --f.pos;
                f.text.resize(f.pos);
            }
            if (f.pos == 0) limit_signal();
            continue;
        }
        if (k.code == Key::enter) {
            f.text.resize(f.pos);
            return;
        }
        refusal_buzz();
    }
}

}  // namespace vt
