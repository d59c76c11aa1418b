// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/fake_radio.h"

#include <algorithm>
#include <cstring>

namespace vt::test {

// Plays the far end of a rig link in memory, timed by the fake clock. send turns request lines
// into a pending answer with a due time, and receive hands that answer out once the clock gets
// there. Both fail until connect has succeeded, and again after a hang-up until the next connect.
RigLink::Step FakeRadio::connect() {
    if (!listening) return Step::failed;
    if (connect_hangs) return Step::waiting;
    if (!connected_) ++connects;
    connected_ = true;
    hung_up_ = false;
    return Step::done;
}

RigLink::Step FakeRadio::send(std::string_view bytes) {
    if (!connected_ || hung_up_) return Step::failed;
    asked_at.push_back(clock_.steady_seconds());
    pending_.clear();
    // Only lines ended by a newline count. A fixed answer is given once, however many lines came.
    for (size_t nl; (nl = bytes.find('\n')) != std::string_view::npos;
         bytes.remove_prefix(nl + 1)) {
        const std::string_view command = bytes.substr(0, nl);
        if (answer) {
            pending_ = *answer;
            break;
        }
        if (command == "f") pending_ += frequency + "\n";
        if (command == "m") pending_ += mode + "\n" + passband + "\n";
    }
    due_ = clock_.steady_seconds() + answer_delay;
    return Step::done;
}

long FakeRadio::receive(char* buf, long size) {
    if (!connected_ || hung_up_) return -1;
    const double now = clock_.steady_seconds();
    if (pending_.empty() || now < due_) return 0;
    // A piece at a time: the next one has not come before the clock moves on.
    if (now == last_piece_at_) return 0;
    // With chunk 4 and 10 bytes pending, large reads give 4, 4 and 2, and the clock must move
    // between them.
    if (chunk < static_cast<long>(pending_.size())) last_piece_at_ = now;
    const long n = std::min({size, chunk, static_cast<long>(pending_.size())});
    std::memcpy(buf, pending_.data(), static_cast<size_t>(n));
    pending_.erase(0, static_cast<size_t>(n));
    return n;
}

void FakeRadio::close() {
    connected_ = false;
    pending_.clear();
}

}  // namespace vt::test
