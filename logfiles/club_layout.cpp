#include "logfiles/club_layout.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/fd_io.h"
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

long long mtime_ns(const struct stat& st) {
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// Calls `each(name)` for every entry of the open folder but "." and "..", at most
// max_folder_entries of them; closes the folder. False when the listing was cut short.
template <class Each>
bool for_each_entry(int dir_fd, Each each) {
    DIR* d = ::fdopendir(dir_fd);
    if (!d) {
        ::close(dir_fd);
        return true;
    }
    std::size_t seen = 0;
    bool whole = true;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        if (++seen > max_folder_entries) {
            whole = false;
            break;
        }
        each(name);
    }
    ::closedir(d);
    return whole;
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
                                             const std::string& name) {
    if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) return std::nullopt;
    ClubStation f;
    f.name = name;
    f.path = club_folder + "/" + name;
    const int fd = open_retrying(f.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    f.mtime_ns = mtime_ns(st);
    f.cut_short = !for_each_entry(fd, [&](std::string_view entry) {
        if (is_conflict_copy(entry))
            f.conflict_copies.emplace_back(entry);
        else if (is_station_band_file(entry))
            f.band_files.emplace_back(entry);
        else if (!f.claim_file && iequals(entry, station_file))
            f.claim_file = std::string(entry);
    });
    std::sort(f.band_files.begin(), f.band_files.end());
    std::sort(f.conflict_copies.begin(), f.conflict_copies.end());
    return f;
}

std::vector<std::string> club_subfolders(const std::string& club_folder) {
    std::vector<std::string> out;
    const int fd = open_retrying(club_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return out;
    const int probe = ::dup(fd);
    for_each_entry(fd, [&](std::string_view entry) {
        if (entry[0] == '.') return;
        struct stat st {};
        const std::string name(entry);
        if (probe >= 0 && ::fstatat(probe, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode))
            out.push_back(name);
    });
    if (probe >= 0) ::close(probe);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<ClubStation> list_stations(const std::string& club_folder) {
    std::vector<ClubStation> out;
    for (const auto& name : club_subfolders(club_folder))
        if (auto f = read_club_station(club_folder, name); f && f->is_station())
            out.push_back(std::move(*f));
    return out;
}

std::optional<std::string> read_small_file(const std::string& path, std::size_t limit) {
    const int fd = open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<unsigned long long>(st.st_size) <= limit) {
        // One byte more than the limit is asked for: a file that grew meanwhile is too large.
        std::string bytes(limit + 1, '\0');
        std::size_t got = 0;
        bool failed = false;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            failed = n < 0;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (!failed && got <= limit) {
            bytes.resize(got);
            out = std::move(bytes);
        }
    }
    ::close(fd);
    return out;
}

}  // namespace vt
