// SPDX-License-Identifier: GPL-3.0-or-later
#include "club/club.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vt {

namespace {

std::uint64_t call_key(std::string_view call) {
    char packed[8];
    std::memset(packed, ' ', sizeof packed);
    std::memcpy(packed, call.data(), std::min<size_t>(call.size(), 8));
    std::uint64_t key;
    std::memcpy(&key, packed, sizeof key);
    return key;
}

}  // namespace

std::string machine_identity() {
    if (const char* given = std::getenv("VT_MACHINE_ID"); given && *given) return given;
    auto text = read_small_file("/etc/machine-id", 256);
    if (!text) return {};
    auto items = state_items(*text);
    return items.empty() ? std::string() : items.front();
}

std::optional<StationClaim> read_station_claim(const ContestDir& station) {
    auto text = read_small_file(station.path() + "/" + station_file);
    if (!text) {
        // The folder's own spelling of the name, as other files of the folder are matched.
        auto found = station.find(station_file);
        if (!found) return std::nullopt;
        text = read_small_file(station.path() + "/" + *found);
        if (!text) return std::nullopt;
    }
    auto items = state_items(*text);
    if (items.size() < 2) return std::nullopt;
    return StationClaim{items[0], items[1]};
}

std::string station_claim_text(const StationClaim& claim) {
    return "\"" + claim.station + "\"\r\n\"" + claim.machine + "\"\r\n";
}

std::unique_ptr<Club> Club::of(const std::string& station_folder) {
    return of(station_folder, real_folders());
}

std::unique_ptr<Club> Club::of(const std::string& station_folder, const FolderAccess& files) {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::absolute(station_folder, ec);
    if (ec) return nullptr;
    std::filesystem::path station = here.lexically_normal();
    if (station.has_filename() == false) station = station.parent_path();
    const std::filesystem::path club = station.parent_path();
    if (club.empty() || club == station) return nullptr;
    if (!find_club_file(club.string(), club_marker_file, files)) return nullptr;
    return std::unique_ptr<Club>(new Club(club.string(), station.filename().string(), files));
}

std::unique_ptr<Club> Club::reader_of(const std::string& folder) {
    return reader_of(folder, real_folders());
}

std::unique_ptr<Club> Club::reader_of(const std::string& folder, const FolderAccess& files) {
    std::error_code ec;
    std::filesystem::path here = std::filesystem::absolute(folder, ec).lexically_normal();
    if (ec) return nullptr;
    if (!here.has_filename()) here = here.parent_path();
    if (find_club_file(here.string(), club_marker_file, files))
        return std::unique_ptr<Club>(new Club(here.string(), "", files));
    std::unique_ptr<Club> one(new Club(here.parent_path().string(), "", files));
    one->only_ = here.filename().string();
    return one;
}

Club::Club(std::string folder, std::string station, const FolderAccess& files)
    : files_(&files), folder_(std::move(folder)), station_(std::move(station)) {
    own_.name = station_;
    own_.path = folder_ + "/" + station_;
}

std::string Club::club_name() const {
    auto found = find_club_file(folder_, club_marker_file, *files_);
    if (!found) return {};
    auto text = read_small_file(folder_ + "/" + *found, max_state_file_bytes, *files_);
    if (!text) return {};
    auto items = state_items(*text);
    return items.empty() ? std::string() : items.front();
}

namespace {

// A folder's times move in the file system's ticks (up to 2 s on some): a listing taken within
// that of the folder's last change may miss a change made in the same tick.
constexpr long long time_tick_ns = 2000000000LL;

}  // namespace

bool Club::Listed::still(long long mtime_now) const {
    return mtime_ns >= 0 && mtime_now == mtime_ns && mtime_ns + time_tick_ns < at_ns;
}

bool Club::refresh() {
    bool changed = list_club();
    for (auto& [name, station] : others_) changed |= refresh_station(station, false);
    if (station_.empty()) return changed;  // a reader of every station, none its own
    const std::vector<std::string> conflicts = own_.conflicts;
    refresh_station(own_, true);
    return changed || own_.conflicts != conflicts;
}

// The club folder's station folders, listed again only when the folder changed.
bool Club::list_club() {
    const auto st = files_->status(folder_, true);
    if (!st) {
        const bool had = !others_.empty();
        others_.clear();
        club_listed_ = {};
        return had;
    }
    if (club_listed_.still(st->mtime_ns)) return false;
    club_listed_ = {st->mtime_ns, files_->now_ns()};
    std::map<std::string, Station> found;
    bool changed = false;
    for (auto& name : club_subfolders(folder_, *files_)) {
        if (name == station_ || (!only_.empty() && name != only_)) continue;
        auto old = others_.find(name);
        if (old != others_.end()) {
            found.emplace(name, std::move(old->second));
            others_.erase(old);
        } else {
            Station s;
            s.name = name;
            s.path = folder_ + "/" + name;
            found.emplace(name, std::move(s));
            changed = true;
        }
    }
    for (const auto& [name, gone] : others_) changed |= gone.counts;
    others_ = std::move(found);
    return changed;
}

bool Club::refresh_station(Station& st, bool own) const {
    bool changed = false;
    const auto ds = files_->status(st.path);
    if (!ds || ds->kind != EntryKind::folder) {
        changed = st.counts;
        st.counts = false;
        st.bands.clear();
        st.conflicts.clear();
        st.listed = {};
    } else if (!st.listed.still(ds->mtime_ns)) {
        changed = list_station(st, std::filesystem::path(st.path).parent_path().string(), own);
    }
    if (!own) {
        // Checked at every refresh, listed or not: another copying tool may write in place.
        for (auto it = st.bands.begin(); it != st.bands.end();) {
            const auto fs = files_->status(st.path + "/" + it->second.name);
            if (!fs || fs->kind != EntryKind::file) {
                changed |= !it->second.records.empty();
                it = st.bands.erase(it);
                continue;
            }
            BandData& b = it->second;
            if (fs->size != b.size || fs->inode != b.inode || fs->mtime_ns != b.mtime_ns ||
                fs->ctime_ns != b.ctime_ns)
                changed |= refresh_band(st, b);
            ++it;
        }
    }
    refresh_start(st);
    return changed;
}

// Takes up a new listing of the station's folder; the band files' data is kept by name.
bool Club::list_station(Station& st, const std::string& club, bool own) const {
    const long long at = files_->now_ns();
    auto f = read_club_station(club, std::filesystem::path(st.path).filename().string(), *files_);
    if (!f) {
        const bool had = st.counts;
        st.counts = false;
        st.bands.clear();
        st.listed = {};
        return had;
    }
    st.listed = {f->mtime_ns, at};
    bool changed = st.counts != f->is_station();
    st.counts = f->is_station();
    st.conflicts.clear();
    for (const auto& c : f->conflict_copies) {
        // Of the files that make the station: its claim and its band files.
        const std::string of = *conflict_copy_of(c);
        if (iequals(of, station_file) || is_band_file_name(of)) st.conflicts.push_back(c);
    }
    if (own) return changed;
    std::map<std::string, BandData> bands;
    for (const auto& name : f->band_files) {
        if (!is_band_file_name(name)) continue;  // no band-mode the logger can log on
        const std::string key = to_upper(name);
        if (bands.count(key)) continue;  // one file of a name: the first in its spelling
        auto old = st.bands.find(key);
        if (old != st.bands.end() && old->second.name == name) {
            bands.emplace(key, std::move(old->second));
        } else {
            BandData b;
            b.name = name;
            bands.emplace(key, std::move(b));
            changed = true;
        }
    }
    for (const auto& [key, gone] : st.bands) changed |= !gone.records.empty() || gone.too_large;
    st.bands = std::move(bands);
    return changed;
}

// The station's start, re-read whenever its file is written again.
void Club::refresh_start(Station& st) const {
    const std::string start_path = st.path + "/" + start_time_file;
    const auto ss = files_->status(start_path);
    if (ss && ss->kind == EntryKind::file) {
        if (ss->mtime_ns != st.start_mtime_ns) {
            st.start_mtime_ns = ss->mtime_ns;
            st.start.reset();
            if (auto text = read_small_file(start_path, max_state_file_bytes, *files_)) {
                auto items = state_items(*text);
                if (!items.empty() &&
                    items[0].find_first_not_of(" 0123456789.") == std::string::npos) {
                    double v = leading_number(items[0]);
                    if (v >= 0 && v < 86400) st.start = Start{v, ss->mtime_ns};
                }
            }
        }
    } else {
        st.start.reset();
        st.start_mtime_ns = -1;
    }
}

bool Club::refresh_band(const Station& st, BandData& b) const {
    const bool was_too_large = b.too_large;
    b.too_large = false;
    switch (read_band(st, b)) {
        case Read::same:
            return false;
        case Read::changed:
            return true;
        case Read::failed:
            break;
    }
    // Unreadable or too large: it counts nowhere, and holds no memory.
    const bool changed = was_too_large != b.too_large || !b.records.empty();
    std::string().swap(b.records);
    std::unordered_map<std::uint64_t, int>().swap(b.first_of_call);
    return changed;
}

// Reads the file whole, within the cap. The records read before are indexed again only when
// the file no longer begins with them: a kill, a correction, a file replaced by another.
// Failed when it could not be read or is too large (b.too_large then).
Club::Read Club::read_band(const Station& st, BandData& b) const {
    auto file = files_->read(st.path + "/" + b.name, max_band_file_bytes);
    if (!file) {
        b.size = -1;  // gone meanwhile, or not to be opened: tried again next time
        return Read::failed;
    }
    b.size = file->status.size;
    b.inode = file->status.inode;
    b.mtime_ns = file->status.mtime_ns;
    b.ctime_ns = file->status.ctime_ns;
    b.too_large = band_file_too_large(file->status.size);
    std::optional<std::string>& bytes = file->bytes;
    if (!bytes) return Read::failed;
    if (band_file_too_large(static_cast<long long>(bytes->size()))) {
        b.too_large = true;
        b.size = -1;
        return Read::failed;
    }
    // Changed while it was read, or written so lately that a change in place within the same
    // tick of the file system's clock would leave size and times as they are: read again at the
    // next refresh.
    if (static_cast<long long>(bytes->size()) != b.size ||
        std::max(b.mtime_ns, b.ctime_ns) + time_tick_ns >= files_->now_ns())
        b.size = -1;
    bytes->resize(bytes->size() / record_size * record_size);
    if (*bytes == b.records) return Read::same;
    size_t from = 0;
    if (bytes->size() > b.records.size() && bytes->compare(0, b.records.size(), b.records) == 0) {
        from = b.records.size();
    } else {
        b.first_of_call.clear();
    }
    for (size_t at = from; at < bytes->size(); at += record_size) {
        const int number = static_cast<int>(at / record_size) + 1;
        b.first_of_call.emplace(call_key(std::string_view(*bytes).substr(at, call_width)), number);
    }
    b.records = std::move(*bytes);
    return Read::changed;
}

std::optional<ClubContact> Club::find(std::string_view band_file, std::string_view call) const {
    const std::string key = to_upper(band_file);
    const std::uint64_t k = call_key(call);
    for (const auto& [name, st] : others_) {
        auto b = st.bands.find(key);
        if (b == st.bands.end() || !st.counts) continue;
        auto hit = b->second.first_of_call.find(k);
        if (hit == b->second.first_of_call.end()) continue;
        const size_t at = static_cast<size_t>(hit->second - 1) * record_size;
        return ClubContact{
            st.name, hit->second,
            ContactRecord::from_bytes(std::string_view(b->second.records).substr(at, record_size))};
    }
    return std::nullopt;
}

std::map<std::string, int> Club::counts() const {
    std::map<std::string, int> out;
    for (const auto& [name, st] : others_)
        for (const auto& [key, b] : st.bands)
            if (st.counts && !b.records.empty())
                out[key] += static_cast<int>(b.records.size() / record_size);
    return out;
}

std::optional<Club::Start> Club::earliest_start() const {
    std::optional<Start> best = own_.start;
    for (const auto& [name, st] : others_)
        if (st.start && (!best || st.start->written_ns < best->written_ns)) best = st.start;
    return best;
}

std::vector<std::string> Club::stations() const {
    std::vector<std::string> out;
    for (const auto& [name, st] : others_)
        if (st.counts) out.push_back(name);
    return out;
}

void Club::each_band_file(const std::function<void(const std::string&, const std::string&,
                                                   std::string_view)>& visit) const {
    for (const auto& [name, st] : others_)
        if (st.counts)
            for (const auto& [key, b] : st.bands) visit(st.name, b.name, b.records);
}

std::vector<std::string> Club::too_large() const {
    std::vector<std::string> out;
    for (const auto& [name, st] : others_)
        for (const auto& [key, b] : st.bands)
            if (b.too_large) out.push_back(name + "/" + b.name);
    return out;
}

}  // namespace vt
