// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real machine: this terminal, the sound device, the system clock, the printer of the
// settings and the current folder as the contest folder.
#include <functional>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace vt {

// Runs `program` on the real machine and gives the terminal back on every way out. The program
// ends by returning (exit status 0) or by throwing EndProgram; an EndProgram with an exec_path
// starts that program in this one's place (the clock offset handed on). Its message is printed
// once the terminal is given back: on standard output for status 0, else on standard error.
int run_on_terminal(const std::function<void(Platform&)>& program);

// Answers the command line before the terminal or the folder is touched. No arguments: gives
// nothing, and the program runs. "-h" or "--help" prints `about` (what the program is, one line
// or more), what every program reads of its surroundings with the program's own `environment`
// lines among them, and the exit statuses; "--version" the version; both on standard output,
// exit status 0. Any other argument is refused on standard error, exit status 2.
std::optional<int> answer_command_line(int argc, char** argv, std::string_view about,
                                       std::string_view environment = {});

}  // namespace vt
