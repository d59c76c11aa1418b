// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/real_machine.h"
#include "sorter/sorter.h"

int main(int argc, char** argv) {
    // A status returned here ends the process before run_on_terminal is called, so no Sorter is
    // built and no stage runs.
    if (auto status = vt::answer_command_line(
            argc, argv,
            "Prints one band's log of the Field Day contest sorted by call sign, grouped by\n"
            "call area; the logger starts it with its SORTVT command word.\n"))
        return *status;
    return vt::run_on_terminal([](vt::Platform& p) { vt::Sorter(p).run(); });
}
