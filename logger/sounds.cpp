// The tones of the logger: its keys, its sweeps and alerts, and the sound switch over them.
#include "logger/logger.h"

namespace vt {

void Logger::sound(int hz, double ticks) {
    if (ticks <= 0) return;
    con_.tone(hz, ticks);
}

void Logger::key_sound(int hz, double ticks) {
    if (ticks <= 0) return;
    con_.key_tone(hz, ticks);
}

void Logger::key_click() {
    key_sound(v_.click.hz, v_.click.ticks * state_.sound_on);
}
void Logger::refusal_buzz() {
    key_sound(v_.buzz.hz, v_.buzz.ticks * state_.sound_on);
}

void Logger::limit_signal() {
    // Like a key's tone, the beep is left out when the next key is already there: a paste
    // into a full field rings once, not once a key.
    if (v_.limit_is_beep) {
        if (!con_.key_waiting()) con_.beep();
    } else {
        key_sound(v_.limit_tone.hz, v_.limit_tone.ticks * state_.sound_on);
    }
}

void Logger::flash_tone(int hz, double ticks) {
    if (state_.sound_on)
        sound(hz, ticks);
    else
        con_.wait_ticks(ticks);
}

void Logger::play_sweep_up() {
    if (!state_.sound_on) return;
    for (int hz = 999; hz <= 2599; hz += 100) sound(hz, hz / 10000.0);
}

void Logger::play_sweep_down() {
    if (!state_.sound_on) return;
    for (int hz = 2599; hz >= 999; hz -= 100) sound(hz, hz / 10000.0);
}

void Logger::play_rising_alert() {
    if (!state_.sound_on) return;
    for (int hz = 1000; hz <= 1500; hz += 100) sound(hz, hz / 1000.0);
}

void Logger::play_two_tone() {
    if (!state_.sound_on) return;
    sound(600, 3);
    sound(350, 5);
}

void Logger::toggle_sound() {
    if (state_.sound_on) {
        state_.sound_on = 0;
    } else {
        state_.sound_on = 1;
        play_rising_alert();
    }
}

}  // namespace vt
