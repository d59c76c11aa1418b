// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The vt-export command line: parsing, checking, running one subcommand.
#include <ctime>
#include <iosfwd>
#include <string>
#include <vector>

namespace vt {

// Exit statuses: every whole record of every band file is in the output, warnings or not; it
// was written, but a record is missing (its band file could not be read) or carries a made-up
// time; nothing was written.
inline constexpr int exit_complete = 0;
inline constexpr int exit_incomplete = 1;
inline constexpr int exit_failed = 2;

// `args` without the program name. Output without -o goes to `out`, messages to `err`;
// `now` stamps the ADIF header.
int run_export(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               std::time_t now);

std::string export_help();

}  // namespace vt
