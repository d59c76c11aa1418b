// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/logger.h"
#include "platform/real_machine.h"

int main(int argc, char** argv) {
    if (auto status = vt::answer_command_line(
            argc, argv, "The Field Day contact logger, for a monochrome screen.\n",
            vt::logger_environment_help))
        return *status;
    return vt::run_on_terminal([](vt::Platform& p) {
        vt::Logger logger(p, vt::mono_variant());
        logger.run();
        throw vt::EndProgram{0, "", logger.farewell()};
    });
}
