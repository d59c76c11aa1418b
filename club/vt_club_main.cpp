// SPDX-License-Identifier: GPL-3.0-or-later
#include <iostream>

#include "club/board_server.h"
#include "club/club_tool.h"
#include "club/wsjtx_bridge.h"

// Hands the command line to one of three tools by its first word and exits with the status that
// tool returns.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "board")
        return vt::run_board({args.begin() + 1, args.end()}, std::cout, std::cerr);
    if (!args.empty() && args[0] == "wsjtx")
        return vt::wsjtx::run_bridge({args.begin() + 1, args.end()}, std::cout, std::cerr);
    // An empty command line ends here too; unlike above, the first word stays in `args`.
    return vt::run_club_tool(args, std::cout, std::cerr);
}
