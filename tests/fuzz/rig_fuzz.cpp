// SPDX-License-Identifier: GPL-3.0-or-later
// The radio's daemon answering anything: the exchange with rigctld on any bytes, in any pieces,
// fast or slow. The input: a byte for the size of the pieces an answer comes in, a byte for its
// delay (in 50 ms steps), then the answers, one to each request in turn, parted by 0xff.
// Checked: a radio that answers tells a frequency below 10^12 Hz and a mode of at most 8
// letters, digits, "-" or "_" (what reaches the screen); the band and mode of any reading can
// be looked up.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "logfiles/radio_band.h"
#include "tests/support/fake_radio.h"

namespace {

bool shown_safely(const std::string& mode) {
    if (mode.size() > 8) return false;
    for (char c : mode) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 2) return 0;
    vt::test::FakeClock clock;
    vt::test::FakeRadio radio(clock);
    radio.chunk = 1 + data[0] % 64;
    radio.answer_delay = (data[1] % 64) * 0.05;
    std::vector<std::string> answers(1);
    for (size_t i = 2; i < size; ++i) {
        if (data[i] == 0xff)
            answers.emplace_back();
        else
            answers.back() += static_cast<char>(data[i]);
    }
    vt::RigctldRig rig(radio, clock, data[0] & 0x80);
    for (int step = 0; step < 400; ++step) {
        const size_t asked = radio.asked_at.size();
        radio.answer = answers[asked % answers.size()];
        const vt::RigReading r = rig.read();
        if (r.answering) {
            if (r.hz < 0 || r.hz >= 1000000000000LL || !shown_safely(r.mode)) {
                std::fprintf(stderr, "reading %lld \"%s\" reaches the screen\n", r.hz,
                             r.mode.c_str());
                std::abort();
            }
            (void)vt::band_of_frequency(r.hz);
            (void)vt::radio_mode(r.mode, rig.am_apart());
        }
        clock.advance(0.05);
    }
    return 0;
}
