#include "club/club.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// A whole small file, read without following a link; nothing when it cannot be read.
std::optional<std::string> read_small_file(const std::string& path, size_t limit = 4096) {
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buf[4096];
        while (out.size() < limit) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
    } else {
        ::close(fd);
        return std::nullopt;
    }
    ::close(fd);
    return out.substr(0, limit);
}

// The items of a state file: one per line, quotes dropped.
std::vector<std::string> state_items(std::string_view text) {
    std::vector<std::string> items;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        std::string item(text.substr(at, end - at));
        if (item.size() >= 2 && item.front() == '"' && item.back() == '"')
            item = item.substr(1, item.size() - 2);
        else if (!item.empty() && item.front() == '"')
            item = item.substr(1);
        if (!item.empty()) items.push_back(item);
        at = end;
        while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) ++at;
    }
    return items;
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

void Club::refresh() {
    struct stat st {};
    if (!stat_nofollow(folder_, st)) {
        others_.clear();
        return;
    }
    // Listed at every refresh: a station folder may appear or go at any moment, and a
    // listing of a few dozen names costs microseconds.
    {
        std::map<std::string, Station> found;
        if (DIR* d = ::opendir(folder_.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                std::string name = e->d_name;
                if (name.empty() || name[0] == '.' || iequals(name, station_)) continue;
                if (!only_.empty() && name != only_) continue;
                struct stat sst {};
                if (!stat_nofollow(folder_ + "/" + name, sst) || !S_ISDIR(sst.st_mode)) continue;
                auto old = others_.find(name);
                if (old != others_.end()) {
                    found.emplace(name, std::move(old->second));
                } else {
                    Station s;
                    s.name = name;
                    s.path = folder_ + "/" + name;
                    found.emplace(name, std::move(s));
                }
            }
            ::closedir(d);
        }
        others_ = std::move(found);
    }
    for (auto& [name, station] : others_) refresh_station(station);
    if (!station_.empty()) refresh_start(own_);
}

void Club::refresh_station(Station& st) {
    // Every refresh lists the station's folder: a replica's file arrives by a rename, and a
    // folder listing of a dozen names costs microseconds.
    std::map<std::string, BandData> bands;
    if (DIR* d = ::opendir(st.path.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (!is_band_file_name(name)) continue;
            std::string key = to_upper(name);
            auto old = st.bands.find(key);
            if (old != st.bands.end() && old->second.name == name) {
                bands.emplace(key, std::move(old->second));
            } else {
                BandData b;
                b.name = name;
                bands.emplace(key, std::move(b));
            }
        }
        ::closedir(d);
    }
    st.bands = std::move(bands);
    for (auto it = st.bands.begin(); it != st.bands.end();) {
        struct stat fs {};
        if (!stat_nofollow(st.path + "/" + it->second.name, fs) || !S_ISREG(fs.st_mode)) {
            it = st.bands.erase(it);
            continue;
        }
        BandData& b = it->second;
        const long long whole = fs.st_size / record_size * record_size;
        if (whole != b.bytes_read || fs.st_ino != b.inode || mtime_ns(fs) != b.mtime_ns)
            read_band(st, b, whole, fs.st_ino, mtime_ns(fs));
        ++it;
    }
    refresh_start(st);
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

void Club::read_band(const Station& st, BandData& b, long long size, ino_t inode, long long mtime) {
    // Records are only ever added at the end, except by a kill (the file shrinks) or a
    // correction (the same size, written again): then the whole file is read again.
    const bool grew_only = size > b.bytes_read && b.bytes_read > 0;
    long long from = grew_only ? b.bytes_read : 0;
    if (!grew_only) {
        b.records.clear();
        b.first_of_call.clear();
        b.bytes_read = 0;
    }
    int fd;
    do
        fd = ::open((st.path + "/" + b.name).c_str(),
                    O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return;  // gone meanwhile: the next refresh sees it
    std::string chunk(static_cast<size_t>(size - from), '\0');
    size_t got = 0;
    while (got < chunk.size()) {
        ssize_t n = ::pread(fd, chunk.data() + got, chunk.size() - got,
                            static_cast<off_t>(from + static_cast<long long>(got)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    chunk.resize(got / record_size * record_size);
    const int first_number = static_cast<int>(from / record_size) + 1;
    for (size_t at = 0; at < chunk.size(); at += record_size) {
        const int number = first_number + static_cast<int>(at / record_size);
        b.first_of_call.emplace(call_key(std::string_view(chunk).substr(at, call_width)), number);
    }
    b.records += chunk;
    b.bytes_read = from + static_cast<long long>(chunk.size());
    b.inode = inode;
    // A short read (the file cut meanwhile) is read again next time.
    b.mtime_ns = b.bytes_read == size ? mtime : -1;
}

std::optional<ClubContact> Club::find(std::string_view band_file, std::string_view call) const {
    const std::string key = to_upper(band_file);
    const std::uint64_t k = call_key(call);
    for (const auto& [name, st] : others_) {
        auto b = st.bands.find(key);
        if (b == st.bands.end()) continue;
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
            if (b.bytes_read > 0) out[key] += static_cast<int>(b.bytes_read / record_size);
    return out;
}

std::optional<Club::Start> Club::earliest_start() const {
    std::optional<Start> best = own_.start;
    for (const auto& [name, st] : others_)
        if (st.start && (!best || st.start->written_ns < best->written_ns)) best = st.start;
    return best;
}

void Club::each_band_file(const std::function<void(const std::string&, const std::string&,
                                                   std::string_view)>& visit) const {
    for (const auto& [name, st] : others_)
        for (const auto& [key, b] : st.bands) visit(st.name, b.name, b.records);
}

std::vector<std::string> Club::stations() const {
    std::vector<std::string> out;
    for (const auto& [name, st] : others_) out.push_back(name);
    return out;
}

}  // namespace vt
