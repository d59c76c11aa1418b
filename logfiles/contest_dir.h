// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The contest folder: plain file names matched without regard to letter case, files replaced
// whole and atomically, appends and deletes by pattern. Every failure is a numbered Failure.
// A file is only ever reached inside the folder: a symbolic link that leads out of it is no
// file of the contest (failure 64 where it is opened).
#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"  // iequals and to_upper, as the folder's names are matched

namespace vt {

struct FileInfo {
    long long size = 0;
    std::time_t modified = 0;
};

class ContestDir {
  public:
    explicit ContestDir(std::string path = ".");
    const std::string& path() const { return path_; }
    // The absolute path of the folder, for the band listing's directory line.
    std::string absolute_path() const;

    // The name of the existing file matching `name` without regard to case.
    std::optional<std::string> find(std::string_view name) const;
    // Size and modification time of the file `find` gives; none when there is no such file.
    std::optional<FileInfo> info(std::string_view name) const;
    // Opens the entry `name` of the folder (as it is spelt there) as open(2) would, but never
    // through a link that leads out of the folder (EXDEV, or ELOOP where the kernel cannot
    // tell where a link leads and no link is followed). -1 with errno set on failure.
    int open_file(std::string_view name, int flags, mode_t mode = 0644) const;
    // Sets the modification time of the file `find` gives.
    void set_modified(std::string_view name, std::time_t when) const;
    // The path to open for `name`: an existing file of any case, else the name as given.
    std::string path_for(std::string_view name) const;
    bool exists(std::string_view name) const { return find(name).has_value(); }
    // True when anything at all of that name (any case) is in the folder: a file, a folder, a
    // link, whether or not it leads anywhere.
    bool has_entry(std::string_view name) const;
    // Size in bytes; failure 53 when missing.
    long long size(std::string_view name) const;

    // Whole file: failure 53 when missing.
    std::string read_all(std::string_view name) const;
    // Writes a temporary file, flushes it and renames it over the old one, so a crash never
    // leaves the file empty or half written.
    void replace(std::string_view name, std::string_view bytes) const;
    // Appends and flushes to stable storage; the file is created when missing.
    void append(std::string_view name, std::string_view bytes) const;
    // Deletes one file and flushes the folder; failure 53 when missing.
    void remove(std::string_view name) const;
    // Deletes every file matching "*.EXT" without regard to case; failure 53 when none matches.
    void remove_matching(std::string_view pattern) const;
    // Moves every file with one of `extensions` (without the dot, any case) into a new
    // folder `folder_name` inside this one ("-2", "-3" added when it exists already); gives
    // the folder's name.
    std::string move_into_new_folder(std::string_view folder_name,
                                     const std::vector<std::string>& extensions) const;
    // Its two steps. A new folder `folder_name` ("-2", "-3" added when it exists already),
    // and its name.
    std::string make_new_folder(std::string_view folder_name) const;
    // Moves every file with one of `extensions` still here into `folder`, and flushes both
    // folders: done again after a failure, it moves what is left.
    void move_into_folder(const std::string& folder,
                          const std::vector<std::string>& extensions) const;
    // Names of the files whose extension is `ext` (without the dot), without regard to case,
    // sorted by name.
    std::vector<std::string> names_with_extension(std::string_view ext) const;

  private:
    std::vector<std::string> entries() const;
    // The entry as a regular file of the folder, reached inside it.
    std::optional<FileInfo> regular_file(const std::string& entry) const;
    std::string path_;
};

// True when `name` is a plain file name of the folder: no path separator, no "..", no
// control character, not empty.
bool is_plain_file_name(std::string_view name);

}  // namespace vt
