// SPDX-License-Identifier: GPL-3.0-or-later
#include "logfiles/folder_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "base/fd_io.h"

namespace vt {

namespace {

// Answers questions about files and folders by path through POSIX calls, turning each stat result
// into one EntryStatus with times in nanoseconds. Listing and reading open the path first and then
// check the descriptor with fstat, so the status and the contents come from the same object even
// if the path is swapped meanwhile. Failure to open, or the wrong kind of object, comes back as an
// empty optional, without errno being interpreted. The class has no state, so one shared instance
// serves its callers.
EntryKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::file;
    if (S_ISDIR(mode)) return EntryKind::folder;
    if (S_ISLNK(mode)) return EntryKind::link;
    return EntryKind::other;
}

EntryStatus status_of(const struct stat& st) {
    EntryStatus s;
    s.kind = kind_of(st.st_mode);
    s.size = static_cast<long long>(st.st_size);
    s.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.ctime_ns = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    return s;
}

// Up to limit + 1 bytes of the open file from its start, the buffer grown from its size as it
// was opened; nothing when a read fails.
std::optional<std::string> read_bounded(int fd, long long size_hint, std::size_t limit) {
    std::string bytes;
    // One byte more than the expected size leaves room for the read that finds the end: a 10-byte
    // file gets 11 bytes, the first read can fill 10 and the next returns 0 without growing the
    // buffer.
    bytes.resize(static_cast<std::size_t>(
                     std::clamp<long long>(size_hint, 0, static_cast<long long>(limit))) +
                 1);
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > limit) break;  // grown past the limit meanwhile
            // Doubling stops at limit + 1, and that extra byte is what tells a caller the file
            // outgrew the limit.
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
        }
        const ssize_t n =
            pread_retrying(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

class RealFolders final : public FolderAccess {
  public:
    std::optional<EntryStatus> status(const std::string& path, bool follow) const override {
        struct stat st {};
        // For a link that leads nowhere, stat fails and gives nothing, while lstat still reports
        // the link itself.
        const int r = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
        if (r != 0) return std::nullopt;
        return status_of(st);
    }

    std::optional<FolderContents> list(const std::string& path, std::size_t max_entries,
                                       bool follow) const override {
        const int fd = open_retrying(
            path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
        if (fd < 0) return std::nullopt;
        FolderContents out;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
            ::close(fd);
            return std::nullopt;
        }
        out.folder = status_of(st);
        // On success the stream owns the descriptor and closedir closes it; only the failure
        // branch may close it directly.
        DIR* d = ::fdopendir(fd);
        if (!d) {
            ::close(fd);
            return out;
        }
        while (const dirent* e = ::readdir(d)) {
            const std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            // Tested before adding, so a folder with exactly max_entries is not marked: with a
            // maximum of 2, the third entry sets cut_short.
            if (out.entries.size() == max_entries) {
                out.cut_short = true;
                break;
            }
            FolderItem entry{std::string(name), EntryKind::other};
            switch (e->d_type) {
                case DT_REG:
                    entry.kind = EntryKind::file;
                    break;
                case DT_DIR:
                    entry.kind = EntryKind::folder;
                    break;
                case DT_LNK:
                    entry.kind = EntryKind::link;
                    break;
                case DT_UNKNOWN: {
                    // A file system that does not say in the listing.
                    struct stat es {};
                    // Looked up relative to the open folder, so a path renamed meanwhile cannot
                    // mix in another folder's entry. If this fails the kind stays other.
                    if (::fstatat(::dirfd(d), e->d_name, &es, AT_SYMLINK_NOFOLLOW) == 0)
                        entry.kind = kind_of(es.st_mode);
                    break;
                }
                default:
                    break;
            }
            out.entries.push_back(std::move(entry));
        }
        ::closedir(d);
        return out;
    }

    std::optional<FileContents> read(const std::string& path, std::size_t limit) const override {
        // O_NONBLOCK lets the open of a FIFO return at once, and the fstat check then turns it
        // away.
        const int fd = open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) return std::nullopt;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return std::nullopt;
        }
        FileContents out{status_of(st), std::nullopt};
        // A file over the limit still yields its status, with bytes left empty.
        if (static_cast<unsigned long long>(st.st_size) <= limit)
            out.bytes = read_bounded(fd, st.st_size, limit);
        ::close(fd);
        return out;
    }

    long long now_ns() const override {
        struct timespec t {};
        ::clock_gettime(CLOCK_REALTIME, &t);
        // Same epoch and unit as mtime_ns and ctime_ns, so they compare directly.
        return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
    }
};

}  // namespace

const FolderAccess& real_folders() {
    static const RealFolders real;
    return real;
}

}  // namespace vt
