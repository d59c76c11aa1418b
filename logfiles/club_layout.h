// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a club folder holds, as every program sees it: the logger (its duplicate check and its
// totals), vt-export and vt-club all take the stations of a club from here, so that the totals
// on every screen are the totals of the export.
//
// A station is a folder directly inside the club folder (the folder holding CLUB.DAT), not a
// symbolic link, whose name does not begin with '.', holding STATION.DAT or at least one band
// file (a *.BND name of any case that is no conflict copy). Its name is the folder's name. A
// station whose STATION.DAT has not arrived yet counts as soon as a band file of it is there.
//
// The other stations' files come from other laptops: every read here is bounded and follows no
// link.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logfiles/folder_access.h"
#include "logfiles/log_files.h"

namespace vt {

// Marks the club folder; holds the club's name as a quoted item.
inline const char* const club_marker_file = "CLUB.DAT";
// In each station folder: the station's name and the identity of the laptop that owns it.
inline const char* const station_file = "STATION.DAT";

// The largest band file read: the logger's own limit of whole records and a cut-off tail.
// A larger file is too large and not read at all.
inline constexpr std::size_t max_band_file_bytes =
    static_cast<std::size_t>(max_contacts) * record_size + (record_size - 1);
inline constexpr bool band_file_too_large(long long size) {
    return size > static_cast<long long>(max_band_file_bytes);
}
// STATION.DAT and CLUB.DAT hold two or three short items; more than this is no such file.
inline constexpr std::size_t max_state_file_bytes = 4096;
// Entries read of one folder listing: a club of thousands of stations fits, a folder of
// millions of names cannot hold a refresh up.
inline constexpr std::size_t max_folder_entries = 20000;

// The file a replication engine's conflict copy stands for: "20-CW.BND" for
// "20-CW.sync-conflict-20270624-181500-ABCDEF7.BND" (STEM.sync-conflict-YYYYMMDD-HHMMSS-DEVICE
// with the original's extension, if it had one). Nothing when the name is no conflict copy.
std::optional<std::string> conflict_copy_of(std::string_view file_name);
inline bool is_conflict_copy(std::string_view file_name) {
    return conflict_copy_of(file_name).has_value();
}

// A *.BND name of any case that is no conflict copy.
bool is_station_band_file(std::string_view file_name);

// One folder of the club as it was listed.
struct ClubStation {
    std::string name;                          // the folder's name: the station's name
    std::string path;                          // club folder + "/" + name
    std::optional<std::string> claim_file;     // STATION.DAT as spelt in the folder
    std::vector<std::string> band_files;       // sorted, as spelt
    std::vector<std::string> conflict_copies;  // of any file of the folder, sorted
    long long mtime_ns = 0;                    // the folder's own, taken before it was listed
    bool cut_short = false;                    // more entries than max_folder_entries
    bool is_station() const { return claim_file.has_value() || !band_files.empty(); }
};

// Each reads through `files`: the machine's own folders unless a test gives its own.

// Lists one folder of the club; nothing when it is no folder, a link, or cannot be read.
std::optional<ClubStation> read_club_station(const std::string& club_folder,
                                             const std::string& name,
                                             const FolderAccess& files = real_folders());
// The names of the folders directly inside the club folder that may be stations: no link, no
// name beginning with '.'; sorted, at most max_folder_entries entries read.
std::vector<std::string> club_subfolders(const std::string& club_folder,
                                         const FolderAccess& files = real_folders());
// Every station of the club folder, sorted by name.
std::vector<ClubStation> list_stations(const std::string& club_folder,
                                       const FolderAccess& files = real_folders());

// A small file (STATION.DAT, CLUB.DAT, StarTime.DAT) read whole, without following a link:
// nothing when it is no regular file, cannot be read or is larger than `limit`.
std::optional<std::string> read_small_file(const std::string& path,
                                           std::size_t limit = max_state_file_bytes,
                                           const FolderAccess& files = real_folders());
// The name, as spelt in the folder, of its regular file `name` (any case; a link to a regular
// file counts); nothing when there is none or the folder cannot be read.
std::optional<std::string> find_club_file(const std::string& folder, std::string_view name,
                                          const FolderAccess& files = real_folders());

}  // namespace vt
