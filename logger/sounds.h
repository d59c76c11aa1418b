// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The logger's tones: its keys' tones, its sweeps and alerts, and the sound switch over them.
// Everything here is silent with the sound off, but the colour build's beep at a full field
// and the flashing questions' rhythm.
#include "logger/variant.h"
#include "platform/console.h"

namespace vt {

class Sounds {
  public:
    Sounds(Console& con, const Variant& v) : con_(con), v_(v) {}

    bool on() const { return on_; }
    // F5: off, or on again with the rising alert to say so.
    void toggle();

    // A tone, with the sound on.
    void tone(int hz, double ticks);
    // The tone of a key: cut short when the next key is already waiting.
    void key_tone(int hz, double ticks);
    void key_click();
    void refusal_buzz();
    void limit_signal();
    // One phase of a flashing question: its tone, or with the sound off a wait as long, so
    // the flashing never spins.
    void flash_tone(int hz, double ticks);
    void sweep_up();
    void sweep_down();
    void rising_alert();
    void two_tone();

  private:
    void play(int hz, double ticks);

    Console& con_;
    const Variant& v_;
    bool on_ = true;
};

}  // namespace vt
