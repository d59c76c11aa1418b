// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "logfiles/contest_dir.h"
#include "platform/programs.h"

namespace vt {

std::optional<std::string> Programs::locate_data_file(std::string_view name) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::nullopt;
    buf[n] = 0;
    std::filesystem::path bin = std::filesystem::path(buf).parent_path();
    for (const auto& folder : {bin, bin / "../share/doc/fieldday-logger", bin / "../docs"}) {
        ContestDir d(folder.string());
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) continue;
        if (auto found = d.find(name)) return (folder / *found).lexically_normal().string();
    }
    return std::nullopt;
}

}  // namespace vt
