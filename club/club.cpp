#include "club/club.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vt {

namespace {

long long mtime_ns(const struct stat& st) {
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

bool stat_nofollow(const std::string& path, struct stat& st) {
    return ::lstat(path.c_str(), &st) == 0;
}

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
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::absolute(station_folder, ec);
    if (ec) return nullptr;
    std::filesystem::path station = here.lexically_normal();
    if (station.has_filename() == false) station = station.parent_path();
    const std::filesystem::path club = station.parent_path();
    if (club.empty() || club == station) return nullptr;
    if (!ContestDir(club.string()).exists(club_marker_file)) return nullptr;
    return std::unique_ptr<Club>(new Club(club.string(), station.filename().string()));
}

std::unique_ptr<Club> Club::reader_of(const std::string& folder) {
    std::error_code ec;
    std::filesystem::path here = std::filesystem::absolute(folder, ec).lexically_normal();
    if (ec) return nullptr;
    if (!here.has_filename()) here = here.parent_path();
    if (ContestDir(here.string()).exists(club_marker_file))
        return std::unique_ptr<Club>(new Club(here.string(), ""));
    std::unique_ptr<Club> one(new Club(here.parent_path().string(), ""));
    one->only_ = here.filename().string();
    return one;
}

Club::Club(std::string folder, std::string station)
    : folder_(std::move(folder)), station_(std::move(station)) {
    own_.name = station_;
    own_.path = folder_ + "/" + station_;
}

std::string Club::club_name() const {
    auto found = ContestDir(folder_).find(club_marker_file);
    if (!found) return {};
    auto text = read_small_file(folder_ + "/" + *found);
    if (!text) return {};
    auto items = state_items(*text);
    return items.empty() ? std::string() : items.front();
}

namespace {

long long ctime_ns(const struct stat& st) {
    return static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
}

long long now_ns() {
    struct timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// A folder's times move in the file system's ticks (up to 2 s on some): a listing taken within
// that of the folder's last change may miss a change made in the same tick.
constexpr long long time_tick_ns = 2000000000LL;

// The bytes of an open band file, one more than the cap at most; nothing when it fails.
std::optional<std::string> read_capped(int fd, long long size_hint) {
    std::string bytes;
    bytes.resize(static_cast<size_t>(
        std::clamp<long long>(size_hint, 0, static_cast<long long>(max_band_file_bytes)) + 1));
    size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > max_band_file_bytes) break;  // grown past the cap meanwhile
            bytes.resize(std::min(bytes.size() * 2, max_band_file_bytes + 1));
        }
        const ssize_t n =
            ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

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
    struct stat st {};
    if (::stat(folder_.c_str(), &st) != 0) {
        const bool had = !others_.empty();
        others_.clear();
        club_listed_ = {};
        return had;
    }
    if (club_listed_.still(mtime_ns(st))) return false;
    club_listed_ = {mtime_ns(st), now_ns()};
    std::map<std::string, Station> found;
    bool changed = false;
    for (auto& name : club_subfolders(folder_)) {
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

bool Club::refresh_station(Station& st, bool own) {
    bool changed = false;
    struct stat ds {};
    if (::lstat(st.path.c_str(), &ds) != 0 || !S_ISDIR(ds.st_mode)) {
        changed = st.counts;
        st.counts = false;
        st.bands.clear();
        st.conflicts.clear();
        st.listed = {};
    } else if (!st.listed.still(mtime_ns(ds))) {
        changed = list_station(st, std::filesystem::path(st.path).parent_path().string(), own);
    }
    if (!own) {
        // Checked at every refresh, listed or not: another copying tool may write in place.
        for (auto it = st.bands.begin(); it != st.bands.end();) {
            struct stat fs {};
            if (::lstat((st.path + "/" + it->second.name).c_str(), &fs) != 0 ||
                !S_ISREG(fs.st_mode)) {
                changed |= !it->second.records.empty();
                it = st.bands.erase(it);
                continue;
            }
            BandData& b = it->second;
            if (fs.st_size != b.size || fs.st_ino != b.inode || mtime_ns(fs) != b.mtime_ns ||
                ctime_ns(fs) != b.ctime_ns)
                changed |= refresh_band(st, b);
            ++it;
        }
    }
    refresh_start(st);
    return changed;
}

// Takes up a new listing of the station's folder; the band files' data is kept by name.
bool Club::list_station(Station& st, const std::string& club, bool own) {
    const long long at = now_ns();
    auto f = read_club_station(club, std::filesystem::path(st.path).filename().string());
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
void Club::refresh_start(Station& st) {
    struct stat ss {};
    const std::string start_path = st.path + "/" + start_time_file;
    if (stat_nofollow(start_path, ss) && S_ISREG(ss.st_mode)) {
        if (mtime_ns(ss) != st.start_mtime_ns) {
            st.start_mtime_ns = mtime_ns(ss);
            st.start.reset();
            if (auto text = read_small_file(start_path)) {
                auto items = state_items(*text);
                if (!items.empty() &&
                    items[0].find_first_not_of(" 0123456789.") == std::string::npos) {
                    double v = leading_number(items[0]);
                    if (v >= 0 && v < 86400) st.start = Start{v, mtime_ns(ss)};
                }
            }
        }
    } else {
        st.start.reset();
        st.start_mtime_ns = -1;
    }
}

bool Club::refresh_band(const Station& st, BandData& b) {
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
Club::Read Club::read_band(const Station& st, BandData& b) {
    int fd;
    do
        fd = ::open((st.path + "/" + b.name).c_str(),
                    O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        b.size = -1;  // gone meanwhile, or not to be opened: tried again next time
        return Read::failed;
    }
    struct stat fs {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &fs) == 0 && S_ISREG(fs.st_mode)) {
        b.size = fs.st_size;
        b.inode = fs.st_ino;
        b.mtime_ns = mtime_ns(fs);
        b.ctime_ns = ctime_ns(fs);
        b.too_large = band_file_too_large(fs.st_size);
        if (!b.too_large) bytes = read_capped(fd, fs.st_size);
    }
    ::close(fd);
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
        std::max(b.mtime_ns, b.ctime_ns) + time_tick_ns >= now_ns())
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
