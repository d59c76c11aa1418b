// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing the export: all or nothing, and never over anything but a file.
#include <functional>
#include <string>
#include <vector>

#include "export/formats.h"

namespace vt {

// True when `path` would replace one of the contest's own files (a band file, a state file, the
// band listing) in `folder`.
bool is_contest_file(const std::string& folder, const std::string& path);

// Writes what `produce` puts to its sink to `path`. A path that exists and is not a regular
// file (a pipe, a terminal, /dev/null, /dev/stdout) is written in place, never replaced.
// Otherwise the text goes to a new temporary file beside the file, is flushed to stable storage
// and renamed over it, so a reader never sees half a file and a failure leaves the old one; a
// link is followed, so it stays a link to the new file. Refuses the contest's own files in any
// of `folders`. Throws ExportError.
void write_output_file(const std::vector<std::string>& folders, const std::string& path,
                       const std::function<void(Sink&)>& produce);

}  // namespace vt
