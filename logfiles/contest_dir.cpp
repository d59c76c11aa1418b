// SPDX-License-Identifier: GPL-3.0-or-later
#include "logfiles/contest_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/failure.h"
#include "base/fd_io.h"

namespace vt {

// Closes without touching errno, so the reason of the failure being handled survives.
static void close_keeping_errno(int fd) {
    int err = errno;
    ::close(fd);
    errno = err;
}

// Opens `name` inside the folder `dirfd` and nowhere else. Where the kernel cannot check where
// a link leads (before openat2), no link is followed at all.
static int open_beneath(int dirfd, const char* name, int flags, mode_t mode) {
    static bool no_openat2 = false;
    flags |= O_CLOEXEC;
    if (!no_openat2) {
        open_how how{};
        how.flags = static_cast<unsigned>(flags);
        how.mode = (flags & O_CREAT) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        // EAGAIN: a rename in the folder raced the check; it is safe to look again.
        for (int tries = 0; tries < 100; ++tries) {
            long fd = ::syscall(SYS_openat2, dirfd, name, &how, sizeof how);
            if (fd >= 0) return static_cast<int>(fd);
            if (errno == EINTR || errno == EAGAIN) continue;
            if (errno != ENOSYS) return -1;
            no_openat2 = true;
            break;
        }
        if (!no_openat2) return -1;
    }
    return openat_retrying(dirfd, name, flags | O_NOFOLLOW, mode);
}

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find("..") != std::string_view::npos) return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 32 || c == 127) return false;
    return true;
}

ContestDir::ContestDir(std::string path) : path_(std::move(path)) {
    if (path_.empty()) path_ = ".";
}

std::string ContestDir::absolute_path() const {
    char buf[PATH_MAX];
    if (realpath(path_.c_str(), buf)) return buf;
    return path_;
}

std::vector<std::string> ContestDir::entries() const {
    std::vector<std::string> out;
    DIR* d = opendir_retrying(path_);
    if (!d) fail_errno("cannot read the folder " + path_);
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        out.push_back(std::move(n));
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

int ContestDir::open_file(std::string_view name, int flags, mode_t mode) const {
    if (!is_plain_file_name(name)) {
        errno = ENOENT;
        return -1;
    }
    int dirfd = open_retrying(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return -1;
    int fd = open_beneath(dirfd, std::string(name).c_str(), flags, mode);
    close_keeping_errno(dirfd);
    return fd;
}

std::optional<FileInfo> ContestDir::regular_file(const std::string& entry) const {
    struct stat st {};
    if (::fstatat(AT_FDCWD, (path_ + "/" + entry).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    if (S_ISLNK(st.st_mode)) {
        // A link counts only as far as it stays in the folder.
        int fd = open_file(entry, O_PATH);
        if (fd < 0) return std::nullopt;
        const bool ok = ::fstat(fd, &st) == 0;
        ::close(fd);
        if (!ok) return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return FileInfo{static_cast<long long>(st.st_size), st.st_mtime};
}

std::optional<std::string> ContestDir::find(std::string_view name) const {
    if (!is_plain_file_name(name)) return std::nullopt;
    // The exact name first: the cheap and common case.
    if (regular_file(std::string(name))) return std::string(name);
    for (auto& e : entries())
        if (iequals(e, name) && regular_file(e)) return e;
    return std::nullopt;
}

bool ContestDir::has_entry(std::string_view name) const {
    if (!is_plain_file_name(name)) return false;
    struct stat st {};
    const std::string exact = path_ + "/" + std::string(name);
    if (::fstatat(AT_FDCWD, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    for (auto& e : entries())
        if (iequals(e, name)) return true;
    return false;
}

std::optional<FileInfo> ContestDir::info(std::string_view name) const {
    auto found = find(name);
    return found ? regular_file(*found) : std::nullopt;
}

std::string ContestDir::path_for(std::string_view name) const {
    if (!is_plain_file_name(name)) throw Failure(failure::file_not_found, "bad file name");
    auto found = find(name);
    return path_ + "/" + (found ? *found : std::string(name));
}

long long ContestDir::size(std::string_view name) const {
    auto i = info(name);
    if (!i) throw Failure(failure::file_not_found, std::string(name) + " not found");
    return i->size;
}

void ContestDir::set_modified(std::string_view name, std::time_t when) const {
    auto found = find(name);
    if (!found) throw Failure(failure::file_not_found, std::string(name) + " not found");
    const timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
    if (::utimensat(AT_FDCWD, (path_ + "/" + *found).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        fail_errno(std::string(name));
}

std::string ContestDir::read_all(std::string_view name) const {
    auto found = find(name);
    if (!found) throw Failure(failure::file_not_found, std::string(name) + " not found");
    // O_NONBLOCK: a pipe put in a file's place must not hang the program.
    int fd = open_file(*found, O_RDONLY | O_NONBLOCK);
    if (fd < 0) fail_errno(std::string(name));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Failure(failure::bad_file_name, std::string(name) + " is no file");
    }
    std::string out;
    char buf[8192];
    for (;;) {
        const ssize_t n = read_retrying(fd, buf, sizeof buf);
        if (n < 0) {
            close_keeping_errno(fd);
            fail_errno(std::string(name));
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

// Writes everything; false with errno set when it cannot (a write that takes nothing is a
// full disk, never a reason to try for ever).
static bool wrote_all(int fd, std::string_view bytes) {
    if (write_all(fd, bytes) == bytes.size()) return true;
    if (errno == 0) errno = ENOSPC;
    return false;
}

// The folder's entries flushed to the disk, or the failure about `what`.
static void flush_folder(const std::string& folder, const std::string& what) {
    if (const int err = sync_folder(folder)) {
        errno = err;
        fail_errno(what);
    }
}

void ContestDir::replace(std::string_view name, std::string_view bytes) const {
    std::string target = path_for(name);
    // A hidden file's temporary is hidden already (".stignore" -> ".stignore.tmp").
    const std::string tmp_name =
        (name.empty() || name[0] != '.' ? "." : "") + std::string(name) + ".tmp";
    const std::string tmp = path_ + "/" + tmp_name;
    // One left by a program killed while writing goes first; the new one is made afresh, never
    // written through a link planted under its name.
    unlink_retrying(tmp);
    int fd = open_file(tmp_name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) fail_errno(std::string(name));
    // The old file stays as it was on every failure, and no temporary file is left behind.
    auto give_up = [&](int err, bool open) {
        if (open) ::close(fd);
        unlink_retrying(tmp);
        errno = err;
        fail_errno(std::string(name));
    };
    if (!wrote_all(fd, bytes) || fsync_retrying(fd, false) != 0) give_up(errno, true);
    ::close(fd);
    if (rename_retrying(tmp, target) != 0) give_up(errno, false);
    // Renamed but not yet durable: told like a refused write, and writing it again is safe.
    flush_folder(path_, std::string(name));
}

void ContestDir::append(std::string_view name, std::string_view bytes) const {
    if (!is_plain_file_name(name)) throw Failure(failure::file_not_found, "bad file name");
    auto found = find(name);
    int fd = open_file(found ? *found : std::string(name), O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0) fail_errno(std::string(name));
    if (!wrote_all(fd, bytes) || fsync_retrying(fd, true) != 0) {
        close_keeping_errno(fd);
        fail_errno(std::string(name));
    }
    ::close(fd);
}

void ContestDir::remove(std::string_view name) const {
    auto found = find(name);
    if (!found) throw Failure(failure::file_not_found, std::string(name) + " not found");
    if (unlink_retrying(path_ + "/" + *found) != 0) fail_errno(std::string(name));
    // Gone for good: a power cut must not bring it back.
    flush_folder(path_, std::string(name));
}

std::vector<std::string> ContestDir::names_with_extension(std::string_view ext) const {
    std::vector<std::string> out;
    std::string dot = "." + std::string(ext);
    for (auto& e : entries()) {
        if (e.size() <= dot.size()) continue;
        if (!iequals(std::string_view(e).substr(e.size() - dot.size()), dot)) continue;
        if (regular_file(e)) out.push_back(e);
    }
    return out;
}

void ContestDir::remove_matching(std::string_view pattern) const {
    // Only the "*.EXT" form is used.
    std::string_view ext = pattern.substr(pattern.find('.') + 1);
    auto names = names_with_extension(ext);
    if (names.empty())
        throw Failure(failure::file_not_found, std::string(pattern) + " matches nothing");
    for (auto& n : names)
        if (unlink_retrying(path_ + "/" + n) != 0) fail_errno(n);
    flush_folder(path_, std::string(pattern));
}

std::string ContestDir::make_new_folder(std::string_view folder_name) const {
    std::string name(folder_name);
    // Two wipes in one minute get folders of their own; nothing is ever moved over a file.
    for (int n = 2; mkdir_retrying(path_ + "/" + name, 0755) != 0; ++n) {
        if (errno != EEXIST || n > 99) fail_errno(name);
        name = std::string(folder_name) + "-" + std::to_string(n);
    }
    return name;
}

void ContestDir::move_into_folder(const std::string& folder,
                                  const std::vector<std::string>& extensions) const {
    for (const auto& ext : extensions) {
        for (const auto& file : names_with_extension(ext)) {
            std::string to = path_ + "/" + folder + "/" + file;
            if (rename_retrying(path_ + "/" + file, to) != 0) fail_errno(file);
        }
    }
    flush_folder(path_ + "/" + folder, folder);
    flush_folder(path_, folder);
}

std::string ContestDir::move_into_new_folder(std::string_view folder_name,
                                             const std::vector<std::string>& extensions) const {
    std::string name = make_new_folder(folder_name);
    move_into_folder(name, extensions);
    return name;
}

}  // namespace vt
