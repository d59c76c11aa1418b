// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/stations.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "export/contest_log.h"
#include "export/folder_scan.h"
#include "export/shown_text.h"
#include "logfiles/contest_dir.h"

namespace vt {

namespace {

// STATION.DAT and CLUB.DAT hold two short lines at most; anything larger is no such file.
constexpr size_t state_file_limit = 4096;

// Matches entries of kind file only, in any case of letters. The pointer leads into l.entries, so
// the listing must outlive it unchanged.
const FolderEntry* entry_named(const FolderListing& l, std::string_view name) {
    for (const auto& e : l.entries)
        if (e.kind == FolderEntry::file && iequals(e.name, name)) return &e;
    return nullptr;
}

// Entries of kind failed count too: a band file that could not be examined still deserves the
// warning.
bool has_band_files(const FolderListing& l) {
    for (const auto& e : l.entries)
        if (e.kind != FolderEntry::folder && is_station_band_file(e.name)) return true;
    return false;
}

// Adds a slash only where one is needed: "logs" and "a" give "logs/a", "/" and "a" give "/a".
std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The items of a state file in the folder, or nothing with a warning when it cannot be read.
std::optional<std::vector<std::string>> read_lines(const std::string& folder, const FolderEntry& e,
                                                   const std::string& where,
                                                   std::vector<std::string>& warnings) {
    FileBytes f = read_bounded(joined(folder, e.name), state_file_limit);
    std::string problem = f.error       ? reason(f.error)
                          : f.too_large ? "it holds " + std::to_string(f.size) + " bytes"
                                        : "";
    // A list, even an empty one, means the file was read; nullopt means it was not, and the
    // warning has been given.
    if (problem.empty()) return state_items(f.bytes);
    warnings.push_back(where + e.name + " cannot be read (" + problem + ")");
    return std::nullopt;
}

// An inode number is unique only within its device, so both are compared.
struct Identity {
    dev_t dev;
    ino_t ino;
};

}  // namespace

namespace {

// The station's name and laptop from its STATION.DAT (`claim`, as spelt in the folder).
void read_claim(FolderSet& set, StationFolder& f, const std::string& claim) {
    const std::string in = f.label.empty() ? "" : f.label + "/";
    FolderEntry e;
    e.name = claim;
    if (auto lines = read_lines(f.path, e, in, set.warnings)) {
        if (!lines->empty()) f.station = (*lines)[0];
        if (lines->size() > 1) f.laptop = (*lines)[1];
    }
    // Reached for an unreadable file as well, since the station then stays empty. The folder is
    // kept either way, and display_name falls back to its label.
    if (f.station.empty())
        set.warnings.push_back(in + claim +
                               " names no station; its contacts are shown as those of " +
                               (f.label.empty() ? std::string("the folder") : f.label));
}

// The set is lost when this leaves find_folders, so its notes and warnings travel in the
// exception.
[[noreturn]] void fail(const FolderSet& set, const std::string& what) {
    ExportError e(what);
    e.notes = set.notes;
    e.warnings = set.warnings;
    throw e;
}

// The club's name, and what lies beside the station folders that is no station's.
void read_club_file(FolderSet& set, const std::string& dir, const FolderListing& listing,
                    const std::string& in) {
    // Not null: find_folders calls this only after finding the same marker in the same listing.
    const FolderEntry* club = entry_named(listing, club_marker_file);
    if (auto lines = read_lines(dir, *club, in, set.warnings)) {
        // As the logger's ClubName.DAT is read: a byte that cannot be written is a '?'.
        std::string name = lines->empty() ? "" : printable((*lines)[0]);
        if (!name.empty()) {
            // With several club folders, the first one that names a club wins.
            if (!set.club) set.club = name;
        } else {
            set.warnings.push_back(in + club->name + " names no club");
        }
    }
    if (has_band_files(listing)) {
        set.warnings.push_back(in + "*.BND: a club folder's contacts are in its station " +
                               "folders; the band files beside " + club->name +
                               " are not in the output");
        set.complete = false;
    }
}

// One entry of the club folder, taken as a station by the club's rule or told why not.
void add_club_entry(FolderSet& set, const std::string& dir, const FolderEntry& e,
                    const std::string& in, size_t& found) {
    if (e.name.empty() || e.name[0] == '.') return;  // the replication engine's own
    // The kind of this entry could not be learned, so it is treated as a possible station and the
    // set is marked incomplete.
    if (e.kind == FolderEntry::failed) {
        set.warnings.push_back(in + e.name + " cannot be read (" + reason(e.error) +
                               "); if it is a station folder, its contacts are not in the output");
        set.complete = false;
        return;
    }
    if (e.kind != FolderEntry::folder) return;
    StationFolder f;
    f.path = joined(dir, e.name);
    f.label = in + e.name;
    f.in_club = true;
    f.origin = joined(dir, e.name) + " (a station of the club folder " + dir + ")";
    const auto station = read_club_station(dir, e.name);
    if (!station) {
        // lstat looks at the link itself. A link is left out with just a note and complete stays
        // true, unlike a folder that cannot be read.
        struct stat st {};
        if (::lstat(f.path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            set.notes.push_back(f.label + " is a symbolic link, so no station of the club");
            return;
        }
        // read_club_station gave no cause, so the folder is listed again for its error code.
        FolderListing sub = list_folder(f.path);
        set.warnings.push_back("cannot read the folder " + f.label + ": " +
                               reason(sub.error ? sub.error : errno) +
                               "; if it is a station folder, its contacts are not in the output");
        set.complete = false;
        return;
    }
    // An ordinary folder is passed over in silence; only conflict copies draw a warning.
    if (!station->is_station()) {
        if (!station->conflict_copies.empty()) {
            set.warnings.push_back(f.label + " holds sync conflict copies but no " +
                                   std::string(station_file) +
                                   " and no band file, so it is no station: its contacts are "
                                   "not in the output");
            set.complete = false;
        }
        return;
    }
    if (station->claim_file) {
        read_claim(set, f, *station->claim_file);
    } else {
        // f.station stays empty here, so display_name shows the label and refuse_copies checks
        // this folder by identity alone.
        set.notes.push_back(f.label + " holds band files and no " + std::string(station_file) +
                            " yet: its contacts count as the station " + e.name + "'s");
    }
    // Only accepted entries reach this point, so found lets find_folders reject a club without
    // stations.
    set.folders.push_back(std::move(f));
    ++found;
}

// The same contacts twice would be listed twice, every one a duplicate of itself.
void refuse_copies(const FolderSet& set) {
    // Runs parallel to set.folders: a failed stat still adds an entry, a nullopt that matches
    // nothing, so the indexes stay in step.
    std::vector<std::optional<Identity>> ids;
    for (const auto& f : set.folders) {
        struct stat st {};
        ids.push_back(::stat(f.path.c_str(), &st) == 0
                          ? std::optional(Identity{st.st_dev, st.st_ino})
                          : std::nullopt);
    }
    for (size_t i = 0; i < set.folders.size(); ++i)
        for (size_t k = 0; k < i; ++k) {
            const StationFolder& a = set.folders[k];
            const StationFolder& b = set.folders[i];
            if (ids[i] && ids[k] && ids[i]->dev == ids[k]->dev && ids[i]->ino == ids[k]->ino)
                fail(set, a.origin + " and " + b.origin +
                              " are the same folder: its contacts would count twice");
            // One station may have two folders if the laptop ids differ: "North" with laptops 1
            // and 2 passes, while "North" and "NORTH", both without an id, are refused. Folders
            // without a station name are skipped, or they would all look alike.
            if (!a.station.empty() && iequals(a.station, b.station) && a.laptop == b.laptop)
                fail(set, a.origin + " and " + b.origin + " hold the same station (" + a.station +
                              (a.laptop.empty() ? "" : ", laptop " + a.laptop) +
                              "): copies of one station would count its contacts twice; give "
                              "one of them");
        }
}

}  // namespace

FolderSet find_folders(const std::vector<std::string>& dirs) {
    FolderSet set;
    const bool several = dirs.size() > 1;
    for (const auto& dir : dirs) {
        FolderListing listing = list_folder(dir);
        StationFolder given;
        given.path = dir;
        given.label = several ? dir : "";
        given.origin = "--dir " + dir;
        // A folder that cannot be read is told as such when its band files are looked for.
        const FolderEntry* claim = listing.error ? nullptr : entry_named(listing, station_file);
        if (claim) read_claim(set, given, claim->name);
        // Taken as it stands when unreadable, when it holds a station file, or when it is no club.
        // A station file thus wins over a club marker beside it.
        if (listing.error || claim || !entry_named(listing, club_marker_file)) {
            set.folders.push_back(std::move(given));
            continue;
        }
        const std::string in = several ? dir + "/" : "";
        read_club_file(set, dir, listing, in);
        // Counted afresh for each club folder, so stations in one do not excuse an empty other.
        size_t found = 0;
        for (const auto& e : listing.entries) add_club_entry(set, dir, e, in, found);
        if (found == 0)
            fail(set, "no stations (folders holding " + std::string(station_file) +
                          " or band files) in the club folder " + dir);
    }
    // Waits for the last dir, since a club folder and one of its own stations may be given
    // separately.
    refuse_copies(set);
    return set;
}

}  // namespace vt
