// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text screen on a real terminal: the cells of the model in their colours, the cursor, and
// the border colour as the margin when the terminal is larger than 80 x 25 (the screen is
// centred in it). What is sent is exactly what the renderer (screen/renderer.h) gives for the
// change since the last refresh, so an idle program writes nothing; terminfo tells the
// terminal's strings. A terminal smaller than 80 x 25 shows a notice
// instead until it is large enough; the program keeps running meanwhile.
// Background 0 is sent as black, never as the terminal's own background, which is light on
// many desktops. With fewer than 16 colours a bright foreground is its base colour in bold;
// without colours, bright is bold and any background but black is reverse video.
// With VT_SCREEN_DUMP set to a file name, every update also writes the screen's 4000-byte text
// page there (the layout of the crash report's screen copy), so that a test can compare what
// the terminal shows with what was meant.
#include <cstdio>
#include <memory>
#include <string>

#include "screen/display.h"

namespace vt {

class TerminalDisplay : public Display {
  public:
    // Takes the terminal written through `out` (the process's own when null; `in` is read by
    // the keyboard), of type `term` (TERM when null): its program modes, its own screen.
    // Throws std::runtime_error when terminfo does not know that type or it cannot move its
    // cursor; nothing has been sent to the terminal then.
    explicit TerminalDisplay(std::FILE* out = nullptr, std::FILE* in = nullptr,
                             const char* term = nullptr);
    ~TerminalDisplay() override;
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    void refresh(const TextScreen& screen) override;
    // Hands the terminal over to another program (its own modes and screen) and takes it
    // back; the next refresh draws everything again.
    void suspend();
    void resume();
    // Hands the terminal over to a program that shows a text (the operator's guide) in this
    // program's own screen: the shell's screen stays as it was found, whatever the program
    // writes. A pager that switches screens itself leaves the shell's as it found it too.
    // resume() takes the terminal back.
    void lend();
    // Draws everything again at the next refresh (the terminal's contents are unknown).
    void redraw_all();
    // After the program was stopped and continued: the terminal's modes are set again (the
    // shell may have changed them) and everything is drawn again.
    void reclaim();
    // The terminal in its own modes and screen again, for good; safe to call twice.
    void end();
    // The terminal bell.
    void bell();
    // What gives the terminal back when there is no time for more (a fatal signal):
    // attributes off, normal screen, cursor shown.
    const std::string& reset_bytes() const;
    // The terminal's size as last seen, and whether the notice is up instead of the screen.
    int terminal_rows() const;
    int terminal_cols() const;
    bool too_small() const;
    // Glyphs go out as UTF-8; otherwise line drawing and ASCII stand in for them.
    bool utf8() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vt
