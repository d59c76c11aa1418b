// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The terminal as it was found, and the promise to give it back on every way out: a normal
// end, an exception, a signal that ends the program (SIGTERM, SIGHUP, SIGINT, SIGQUIT) and a
// crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT). The signal handlers write the reset bytes
// and restore the saved settings with async-signal-safe calls only, then let the signal take
// its default course. Also reports resizes and continues after a stop through a pipe that a
// keyboard can wait on. Stopped by SIGTSTP, it gives the terminal back first. One session at a
// time per process.
#include <string_view>

namespace vt {

class TerminalSession {
  public:
    explicit TerminalSession(int in_fd = 0, int out_fd = 1);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // What resets the terminal (attributes off, normal screen, cursor shown); written by
    // restore() and by the signal handlers. Longer than 255 bytes is cut.
    void set_reset_bytes(std::string_view bytes);
    // Writes the reset bytes (once) and puts the saved settings back. Safe to call again.
    void restore();
    // Puts the signals back as they were found (before starting another program).
    void release_signals();
    // Readable after a resize or a continue; TerminalKeyboard wakes on it.
    int wake_fd() const;
    // Whether the program was stopped and continued since the last call (the terminal's modes
    // may have been changed meanwhile by the shell).
    bool take_continued();
    // SIGTERM, SIGHUP or SIGINT asks the program to end: its number once one came, else 0.
    // The program is to end at its next wait, as at a normal end, and then end by that signal
    // (release_signals() first). A second such signal, or none of that within 45 seconds,
    // ends it at once with the terminal given back.
    int ending_signal() const;
};

}  // namespace vt
