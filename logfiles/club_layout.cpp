// SPDX-License-Identifier: GPL-3.0-or-later
#include "logfiles/club_layout.h"

#include <algorithm>

#include "logfiles/contest_dir.h"

namespace vt {

namespace {

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool device_letters(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

}  // namespace

std::optional<std::string> conflict_copy_of(std::string_view name) {
    static constexpr std::string_view mark = ".sync-conflict-";
    // Searched from the end: the stem may itself hold the mark.
    for (size_t at = name.rfind(mark); at != std::string_view::npos && at > 0;
         at = name.rfind(mark, at - 1)) {
        const std::string_view stem = name.substr(0, at);
        std::string_view rest = name.substr(at + mark.size());
        // YYYYMMDD-HHMMSS-DEVICE, then the original's extension, if any.
        if (rest.size() < 17 || !all_digits(rest.substr(0, 8)) || rest[8] != '-' ||
            !all_digits(rest.substr(9, 6)) || rest[15] != '-')
            continue;
        rest.remove_prefix(16);
        const size_t dot = rest.find('.');
        const std::string_view device = rest.substr(0, dot);
        const std::string_view ext = dot == std::string_view::npos ? "" : rest.substr(dot);
        if (!device_letters(device) || ext == ".") continue;
        return std::string(stem) + std::string(ext);
    }
    return std::nullopt;
}

bool is_station_band_file(std::string_view name) {
    return name.size() > 4 && iequals(name.substr(name.size() - 4), ".BND") &&
           !is_conflict_copy(name);
}

std::optional<ClubStation> read_club_station(const std::string& club_folder,
                                             const std::string& name, const FolderAccess& files) {
    if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) return std::nullopt;
    ClubStation f;
    f.name = name;
    f.path = club_folder + "/" + name;
    auto listing = files.list(f.path, max_folder_entries);
    if (!listing) return std::nullopt;
    f.mtime_ns = listing->folder.mtime_ns;
    f.cut_short = listing->cut_short;
    for (const auto& e : listing->entries) {
        if (is_conflict_copy(e.name))
            f.conflict_copies.push_back(e.name);
        else if (is_station_band_file(e.name))
            f.band_files.push_back(e.name);
        else if (!f.claim_file && iequals(e.name, station_file))
            f.claim_file = e.name;
    }
    std::sort(f.band_files.begin(), f.band_files.end());
    std::sort(f.conflict_copies.begin(), f.conflict_copies.end());
    return f;
}

std::vector<std::string> club_subfolders(const std::string& club_folder,
                                         const FolderAccess& files) {
    std::vector<std::string> out;
    // The club folder itself may be reached by a link; the stations inside it never are.
    auto listing = files.list(club_folder, max_folder_entries, true);
    if (!listing) return out;
    for (auto& e : listing->entries)
        if (e.name[0] != '.' && e.kind == EntryKind::folder) out.push_back(std::move(e.name));
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<ClubStation> list_stations(const std::string& club_folder, const FolderAccess& files) {
    std::vector<ClubStation> out;
    for (const auto& name : club_subfolders(club_folder, files))
        if (auto f = read_club_station(club_folder, name, files); f && f->is_station())
            out.push_back(std::move(*f));
    return out;
}

std::optional<std::string> read_small_file(const std::string& path, std::size_t limit,
                                           const FolderAccess& files) {
    auto file = files.read(path, limit);
    if (!file || !file->bytes || file->bytes->size() > limit) return std::nullopt;
    return std::move(file->bytes);
}

std::optional<std::string> find_club_file(const std::string& folder, std::string_view name,
                                          const FolderAccess& files) {
    // A link counts as the file it leads to, as the export takes it; it is never read through.
    auto is_file = [&](const std::string& entry) {
        const auto st = files.status(folder + "/" + entry, true);
        return st && st->kind == EntryKind::file;
    };
    // The exact name first: the cheap and common case.
    if (is_file(std::string(name))) return std::string(name);
    auto listing = files.list(folder, max_folder_entries, true);
    if (!listing) return std::nullopt;
    std::optional<std::string> found;
    for (const auto& e : listing->entries)
        if ((e.kind == EntryKind::file || e.kind == EntryKind::link) && iequals(e.name, name) &&
            (!found || e.name < *found) && is_file(e.name))
            found = e.name;
    return found;
}

}  // namespace vt
