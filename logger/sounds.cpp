// SPDX-License-Identifier: GPL-3.0-or-later
// The tones of the logger: its keys, its sweeps and alerts, and the sound switch over them.
#include "logger/sounds.h"

namespace vt {

void Sounds::play(int hz, double ticks) {
    if (ticks <= 0) return;
    con_.tone(hz, ticks);
}

void Sounds::tone(int hz, double ticks) {
    if (on_) play(hz, ticks);
}

void Sounds::key_tone(int hz, double ticks) {
    if (!on_ || ticks <= 0) return;
    con_.key_tone(hz, ticks);
}

void Sounds::key_click() {
    key_tone(v_.click.hz, v_.click.ticks);
}
void Sounds::refusal_buzz() {
    key_tone(v_.buzz.hz, v_.buzz.ticks);
}

void Sounds::limit_signal() {
    // Like a key's tone, the beep is left out when the next key is already there: a paste
    // into a full field rings once, not once a key.
    if (v_.limit_is_beep) {
        if (!con_.key_waiting()) con_.beep();
    } else {
        key_tone(v_.limit_tone.hz, v_.limit_tone.ticks);
    }
}

void Sounds::flash_tone(int hz, double ticks) {
    if (on_)
        play(hz, ticks);
    else
        con_.wait_ticks(ticks);
}

void Sounds::sweep_up() {
    if (!on_) return;
    for (int hz = 999; hz <= 2599; hz += 100) play(hz, hz / 10000.0);
}

void Sounds::sweep_down() {
    if (!on_) return;
    for (int hz = 2599; hz >= 999; hz -= 100) play(hz, hz / 10000.0);
}

void Sounds::rising_alert() {
    if (!on_) return;
    for (int hz = 1000; hz <= 1500; hz += 100) play(hz, hz / 1000.0);
}

void Sounds::two_tone() {
    if (!on_) return;
    play(600, 3);
    play(350, 5);
}

void Sounds::toggle() {
    on_ = !on_;
    if (on_) rising_alert();
}

}  // namespace vt
