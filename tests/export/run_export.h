// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Running vt-export in the test process, its output and messages captured.
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/civil_date.h"
#include "export/cli.h"

namespace vt::test {

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// 2024-06-24 12:00:00 UTC, the time the goldens were made.
inline const std::time_t created = days_from_civil({2024, 6, 24}) * 86400L + 12 * 3600;

struct Result {
    int status;
    std::string out, err;
    bool warned(const std::string& part) const { return err.find(part) != std::string::npos; }
};

inline Result run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = run_export(args, out, err, created);
    return {status, out.str(), err.str()};
}

}  // namespace vt::test
