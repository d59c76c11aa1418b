// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Other programs on the real machine: a sibling program found without regard to case beside
// the running one, then on PATH (never in the contest folder), and a text file shown one
// screen at a time by the operator's pager.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/programs.h"

namespace vt {

class RealPrograms : public Programs {
  public:
    // `suspend` gives the terminal up before a pager runs and `resume` takes it back.
    RealPrograms(std::function<void()> suspend = {}, std::function<void()> resume = {},
                 int in_fd = 0, int out_fd = 1);
    std::optional<std::string> locate(std::string_view name) override;
    // $PAGER (its words split at blanks, no shell), else more, else the built-in pager.
    void show_text_file(const std::string& path) override;

  private:
    std::function<void()> suspend_, resume_;
    int in_fd_, out_fd_;
};

// The folders a program is looked for in: `exe_dir`, then each absolute entry of `path_env`
// that is not the current folder `cwd`. Empty and relative entries ("." among them) would
// reach into the contest folder and are skipped.
std::vector<std::string> program_folders(const std::string& exe_dir, std::string_view path_env,
                                         const std::string& cwd);
// The executable file `name` in the first folder that has one, matched without regard to
// case (an exact match first).
std::optional<std::string> find_program(std::string_view name,
                                        const std::vector<std::string>& folders);

// The built-in pager: `rows` lines a screen and a prompt; any key goes on, q or ESC quits.
// Text that is not UTF-8 is taken as the PC character set. Reads keys from `in_fd`.
void page_text(std::string_view text, int in_fd, int out_fd, int rows = 24);

// Text fit to show on a terminal: UTF-8 as it is, anything else read as the PC character set;
// control characters other than tab and line end shown as their glyphs, never sent raw.
std::string printable_text(std::string_view text, bool utf8_terminal);

}  // namespace vt
