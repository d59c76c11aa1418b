// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keyboard of a terminal in raw mode: bytes read from its descriptor with a bounded wait,
// decoded into keys. A lone ESC is told from the start of a sequence by a short delay. Ctrl-L
// is the terminal's own key, as in other terminal programs: it asks for the whole screen to be
// drawn again (after another program wrote over it) and never reaches the program as a key.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "keyboard/key_decoder.h"

namespace vt {

class TerminalKeyboard : public Keyboard {
  public:
    // `wake_fd`, when given, ends a wait early as soon as it is readable (the terminal was
    // resized), so that the screen can be drawn again at once; its bytes are drained.
    explicit TerminalKeyboard(int fd, int wake_fd = -1,
                              std::chrono::milliseconds esc_delay = std::chrono::milliseconds(40));
    void add_sequence(std::string_view sequence, int code) { decoder_.add(sequence, code); }
    // Called for Ctrl-L; the poll then ends at once with no key, so that the wait it ends
    // draws the screen before it waits on.
    void on_repaint(std::function<void()> repaint) { repaint_ = std::move(repaint); }
    Key poll(int max_wait_ms) override;
    Key poll_or_ready(int max_wait_ms, int fd, short events) override;
    bool key_waiting() override;
    // Waits up to `max_wait_ms` for the wake descriptor alone, leaving typed keys unread;
    // true when woken.
    bool wait_for_wake(int max_wait_ms);
    // The terminal went away (end of input or an error): waits then only sleep.
    bool closed() const { return closed_; }

  private:
    using Clock = std::chrono::steady_clock;
    // Waits up to `timeout_ms` for input and reads what is there; false when woken instead.
    bool wait_and_read(int timeout_ms);
    int fd_;
    int wake_fd_;
    // The descriptor the wait under way also ends on; -1 when none.
    int also_fd_ = -1;
    short also_events_ = 0;
    Clock::duration esc_delay_;
    Clock::time_point last_byte_{};
    bool closed_ = false;
    KeyDecoder decoder_;
    std::function<void()> repaint_;
};

// The key sequences terminfo gives for the terminal curses was started on (F1-F12, cursor and
// editing keys), to be added to a decoder. Empty when curses has not been started.
std::vector<std::pair<std::string, int>> terminfo_key_sequences();

}  // namespace vt
