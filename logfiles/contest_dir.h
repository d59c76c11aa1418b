#pragma once
// The contest folder: plain file names matched without regard to letter case, files replaced
// whole and atomically, appends and deletes by pattern. Every failure is a numbered Failure.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

class ContestDir {
public:
    explicit ContestDir(std::string path = ".");
    const std::string& path() const { return path_; }
    // The absolute path of the folder, for the band listing's directory line.
    std::string absolute_path() const;

    // The name of the existing file matching `name` without regard to case.
    std::optional<std::string> find(std::string_view name) const;
    // The path to open for `name`: an existing file of any case, else the name as given.
    std::string path_for(std::string_view name) const;
    bool exists(std::string_view name) const { return find(name).has_value(); }
    // Size in bytes; failure 53 when missing.
    long long size(std::string_view name) const;

    // Whole file: failure 53 when missing.
    std::string read_all(std::string_view name) const;
    // Writes a temporary file, flushes it and renames it over the old one, so a crash never
    // leaves the file empty or half written.
    void replace(std::string_view name, std::string_view bytes) const;
    // Appends and flushes to stable storage; the file is created when missing.
    void append(std::string_view name, std::string_view bytes) const;
    // Deletes one file; failure 53 when missing.
    void remove(std::string_view name) const;
    // Deletes every file matching "*.EXT" without regard to case; failure 53 when none matches.
    void remove_matching(std::string_view pattern) const;
    // Moves every file with one of `extensions` (without the dot, any case) into a new
    // folder `folder_name` inside this one ("-2", "-3" added when it exists already); gives
    // the folder's name.
    std::string move_into_new_folder(std::string_view folder_name,
                                     const std::vector<std::string>& extensions) const;
    // Names of the files whose extension is `ext` (without the dot), without regard to case,
    // sorted by name.
    std::vector<std::string> names_with_extension(std::string_view ext) const;

private:
    std::vector<std::string> entries() const;
    std::string path_;
};

// True when `name` is a plain file name of the folder: no path separator, no "..", no
// control character, not empty.
bool is_plain_file_name(std::string_view name);
bool iequals(std::string_view a, std::string_view b);
std::string to_upper(std::string_view s);

}  // namespace vt
