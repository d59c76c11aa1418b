// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a folder and its files for the export, with the system's reason for every failure:
// a folder that cannot be read is never taken for one without band files.
#include <string>
#include <vector>

namespace vt {

struct FolderEntry {
    enum Kind { file, folder, other, failed };
    std::string name;
    Kind kind = other;
    long long size = 0;  // of a file
    int error = 0;       // why a `failed` entry could not be looked at
};

struct FolderListing {
    std::vector<FolderEntry> entries;  // sorted by name
    int error = 0;                     // why the folder could not be read; no entries then
};

// The entries of `path`, links followed.
FolderListing list_folder(const std::string& path);

struct FileBytes {
    std::string bytes;
    int error = 0;           // why the file could not be read
    bool too_large = false;  // it holds more than the limit; `bytes` is then empty
    long long size = 0;      // the size found: for a file too large, how large it is
};

// The whole file, up to `limit` bytes. A larger file is not read at all, so a damaged or
// foreign file cannot take the memory of the machine; one that grows while it is read is cut
// off at the limit and said to be too large as well.
FileBytes read_bounded(const std::string& path, size_t limit);

}  // namespace vt
