// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The vt-club command line: init, join and status of a club folder on Syncthing.
#include <iosfwd>
#include <string>
#include <vector>

namespace vt {

std::string club_tool_help();
// Exit status 0 done, 1 it could not be done, 2 a wrong command.
int run_club_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vt
