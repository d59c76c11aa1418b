#pragma once
// Writing the export: all or nothing.
#include <string>
#include <string_view>
#include <vector>

#include "logfiles/contest_dir.h"

namespace vt {

// True when `path` would replace one of the contest's own files (a band file, a state file, the
// band listing) in the folder of `dir`.
bool is_contest_file(const ContestDir& dir, const std::string& path);

// Writes `bytes` to a new temporary file beside `path`, flushes it to stable storage and renames
// it over `path`, so a reader never sees half a file and a failure leaves the old one. Refuses
// the contest's own files in any of `dirs`. Throws ExportError.
void write_output_file(const std::vector<ContestDir>& dirs, const std::string& path,
                       std::string_view bytes);

}  // namespace vt
