// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Other programs: started in place of this one, and the paged display of a text file.
#include <optional>
#include <string>
#include <string_view>

namespace vt {

class Programs {
  public:
    virtual ~Programs() = default;
    // The path of the program `name`, found without regard to case beside the running program,
    // then on PATH; never in the contest folder. Nothing when there is none.
    virtual std::optional<std::string> locate(std::string_view name) = 0;
    // Shows a text file one screen at a time and comes back when the operator is done.
    virtual void show_text_file(const std::string& path) = 0;
    // A file shipped with the programs (the operator's guide): beside the running program, then
    // in the installed documentation folder.
    virtual std::optional<std::string> locate_data_file(std::string_view name);
};

// How a program run ends: back to the shell, or with another program started in its place.
struct EndProgram {
    int exit_status = 0;
    std::string exec_path;     // empty: just end
    std::string message = {};  // told once the terminal is given back (standard output for
                               // status 0, else standard error)
};

}  // namespace vt
