// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The logger's help screens, one for each entry and one for a crash: each shows its text in a
// frame until any key and closes so that the screen it was reached from can carry on. They
// share nothing with the contest: the screen, the keys, the build's colours and the tones are
// all they take.
#include <vector>

#include "logger/sounds.h"
#include "logger/variant.h"
#include "platform/console.h"
#include "screen/text_screen.h"

namespace vt {

class HelpScreens {
  public:
    HelpScreens(TextScreen& s, Console& con, const Variant& v, Sounds& sounds)
        : s_(s), con_(con), v_(v), sounds_(sounds) {}

    void show_call_sign_help();
    void show_class_help();
    // Over the club name screen and the band prompt, in the colours they left.
    void show_band_help();
    void show_clock_help();
    void show_edit_help();
    void show_log_help();
    void show_detailed_help();
    // F1 while a refused write is asked about: what to do, then back to the question (its
    // body is with the question, in storage_trouble.cpp).
    void show_storage_help();
    // Before the program ends on a failure; says which of the two crash-report files are on
    // the disk.
    void show_error_help(bool log_written = true, bool screen_written = true);

  private:
    struct HelpText;
    void write_help_texts(const std::vector<HelpText>& texts);
    void open_help_window(int top, int frame_fg);
    void open_help_normally();
    void wait_any_key();
    void put(int row, int col, const std::string& text);
    void fg(int f) { s_.color(f); }
    void colors(int f, int b) { s_.color(f, b); }
    void heading_on_background() { colors(v_.heading, v_.background); }

    TextScreen& s_;
    Console& con_;
    const Variant& v_;
    Sounds& sounds_;
};

}  // namespace vt
