#pragma once
// The real machine: this terminal, the sound device, the system clock, the printer of the
// settings and the current folder as the contest folder.
#include <functional>

#include "platform/platform.h"

namespace vt {

// Runs `program` on the real machine and gives the terminal back on every way out. The program
// ends by returning (exit status 0) or by throwing EndProgram; an EndProgram with an exec_path
// starts that program in this one's place (the clock offset handed on).
int run_on_terminal(const std::function<void(Platform&)>& program);

}  // namespace vt
