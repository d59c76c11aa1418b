// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The radio, asked for its frequency and mode through Hamlib's daemon rigctld (which shares one
// radio among several programs): never waiting, every step bounded in time.
#include <string>
#include <string_view>

#include "clock/clock.h"

namespace vt {

struct RigReading {
    bool told = false;       // the radio has answered or failed since the start
    bool answering = false;  // false: "RIG?" (once told)
    long long hz = 0;
    std::string mode;  // as the radio names it: letters, digits, "-" and "_", at most 8
};

// The radio as the programs see it.
class Rig {
  public:
    virtual ~Rig() = default;
    // Does what is due without waiting and tells what the radio said last.
    virtual RigReading read() = 0;
    // The club logs AM apart from SSB.
    virtual bool am_apart() const { return false; }
    // Why the setting names no radio that can be asked; empty when it does.
    virtual std::string setting_problem() const { return {}; }
};

// A byte stream to the daemon that never waits.
class RigLink {
  public:
    enum class Step { done, waiting, failed };
    virtual ~RigLink() = default;
    // Begins a connection, or goes on with the one begun.
    virtual Step connect() = 0;
    // Sends a short request whole: done or failed.
    virtual Step send(std::string_view bytes) = 0;
    // What has arrived, at most `size` bytes: their number, 0 when nothing yet, -1 when the
    // connection is gone.
    virtual long receive(char* buf, long size) = 0;
    virtual void close() = 0;
};

// rigctld's line protocol over a link: "f" and "m" asked together at most twice a second, the
// answer and the connection each bounded in time, a new connection tried some seconds after
// one failed. An answer that is not the protocol's ends the connection.
class RigctldRig : public Rig {
  public:
    struct Timing {
        double ask_every = 0.5;
        double answer_within = 1.5;
        double connect_within = 2.0;
        double retry_after = 3.0;
    };
    RigctldRig(RigLink& link, Clock& clock, bool am_apart, Timing t);
    RigctldRig(RigLink& link, Clock& clock, bool am_apart)
        : RigctldRig(link, clock, am_apart, Timing{}) {}
    ~RigctldRig() override;
    RigctldRig(const RigctldRig&) = delete;
    RigctldRig& operator=(const RigctldRig&) = delete;
    RigReading read() override;
    bool am_apart() const override { return am_apart_; }

    // The longest line of an answer; a longer one is not the protocol's.
    static constexpr size_t longest_line = 64;

  private:
    enum class Phase { closed, connecting, connected, asked };
    // One step of the phase it is in; false when nothing more can be done now.
    bool step(double now);
    void fail(double now);
    void take_answer(double now);

    RigLink& link_;
    Clock& clock_;
    bool am_apart_;
    Timing t_;
    Phase phase_ = Phase::closed;
    double retry_at_ = -1e18, deadline_ = 0, ask_at_ = 0;
    std::string answer_;
    RigReading reading_;
};

}  // namespace vt
