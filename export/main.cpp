// SPDX-License-Identifier: GPL-3.0-or-later
#include <ctime>
#include <iostream>

#include "export/cli.h"

// Drops the program name and hands arguments, streams and start time to run_export.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return vt::run_export(args, std::cout, std::cerr, std::time(nullptr));
}
