// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Names and values from outside the program (file and folder names, option values, the
// contents of state files) as they may be shown: a control character in a file name would
// otherwise reach the terminal of whoever runs the export and act on it.
#include <string>
#include <string_view>

namespace vt {

// For standard error and the summary: control characters (C0, DEL and the C1 range), bytes
// that are not UTF-8 and the backslash itself escaped as \x1b, \xc2\x9b, \\; printable UTF-8
// kept, so a folder named in any language still reads as it is.
std::string shown(std::string_view text);
// For the headers of the Cabrillo and ADIF files, which hold ASCII only: every byte outside
// printable ASCII escaped, and the backslash.
std::string shown_ascii(std::string_view text);

// The system's reason for an errno value, as "Permission denied".
std::string reason(int err);

}  // namespace vt
