// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A radio's daemon in the test process: answers "f" and "m" as rigctld does, slowly, with
// garbage, or not at all, by the fake clock.
#include <optional>
#include <string>
#include <vector>

#include "platform/rig.h"
#include "tests/support/fake_machine.h"

namespace vt::test {

class FakeRadio : public RigLink {
  public:
    explicit FakeRadio(FakeClock& c) : clock_(c) {}
    // The radio: each line as the daemon writes it.
    std::string frequency = "7150000";
    std::string mode = "LSB";
    std::string passband = "2400";
    double answer_delay = 0;            // seconds of the clock before an answer comes
    std::optional<std::string> answer;  // these bytes in place of the protocol's answer
    long chunk = 1L << 20;              // an answer comes in pieces of at most this
    bool listening = true;              // false: every connection is refused
    bool connect_hangs = false;         // a connection begun never completes
    // The daemon ends the connection (it was stopped, say).
    void hang_up() { hung_up_ = true; }

    // Turns the radio: the frequency in Hz and Hamlib's mode.
    void tune(long long hz, const std::string& m) {
        frequency = std::to_string(hz);
        mode = m;
    }

    int connects = 0;
    std::vector<double> asked_at;  // the clock's steady seconds of each request
    bool connected() const { return connected_; }

    Step connect() override;
    Step send(std::string_view bytes) override;
    long receive(char* buf, long size) override;
    void close() override;

  private:
    FakeClock& clock_;
    bool connected_ = false;
    bool hung_up_ = false;
    std::string pending_;
    double due_ = 0;
    double last_piece_at_ = -1;
};

// A fake radio as the machine's rig.
struct RadioOn {
    FakeRadio radio;
    RigctldRig rig;
    explicit RadioOn(FakeMachine& m, bool am_apart = false)
        : radio(m.clock), rig(radio, m.clock, am_apart) {
        m.platform.rig = &rig;
    }
};

}  // namespace vt::test
