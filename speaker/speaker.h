// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The speaker: a tone of a frequency for a number of ticks, and the standard beep.
// `start_tone` only starts the sound; whoever calls it waits out the duration (so that
// function keys are still served while a tone plays).
namespace vt {

class Speaker {
  public:
    virtual ~Speaker() = default;
    virtual void start_tone(int hz, double ticks) = 0;
    virtual void stop() = 0;
    virtual void beep() = 0;
};

// Plays nothing: the timing is kept by the caller.
class SilentSpeaker : public Speaker {
  public:
    void start_tone(int, double) override {}
    void stop() override {}
    void beep() override {}
};

}  // namespace vt
