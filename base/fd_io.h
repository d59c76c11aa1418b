// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes and flushes on file descriptors, and the calls on names of files, as every part of the
// programs makes them: an interrupted call is made again, a short write goes on where it
// stopped.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace vt {

// Makes a call again for as long as a signal interrupts it (-1 or a null pointer, errno EINTR);
// gives its first other result, errno as the call left it. The named wrappers below are this
// for the calls made most.
template <class Call>
auto retrying(Call call) {
    for (;;) {
        auto r = call();
        if constexpr (std::is_pointer_v<decltype(r)>) {
            if (r != nullptr || errno != EINTR) return r;
        } else {
            if (r >= 0 || errno != EINTR) return r;
        }
    }
}

// Writes `bytes` from `done` on (at file offset `at` and after when `at` >= 0, leaving the
// file position alone). Gives how far it got: short of the end when a write failed, errno
// saying why, or took nothing, errno then 0 (each caller names that: a full disk, a fault).
inline size_t write_all(int fd, std::string_view bytes, off_t at = -1, size_t done = 0) {
    while (done < bytes.size()) {
        const char* from = bytes.data() + done;
        const size_t left = bytes.size() - done;
        const ssize_t n = at < 0 ? ::write(fd, from, left)
                                 : ::pwrite(fd, from, left, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        if (n == 0) {
            errno = 0;
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

// fsync(2), or fdatasync(2) when only the data must reach the disk.
inline int fsync_retrying(int fd, bool data_only) {
    int rc;
    do rc = data_only ? ::fdatasync(fd) : ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    return rc;
}

// open(2) and openat(2); -1 with errno as they leave it.
inline int open_retrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}
inline int openat_retrying(int dirfd, const char* path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::openat(dirfd, path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// rename(2) and unlink(2); 0, or -1 with errno.
inline int rename_retrying(const std::string& from, const std::string& to) {
    int rc;
    do rc = ::rename(from.c_str(), to.c_str());
    while (rc != 0 && errno == EINTR);
    return rc;
}
inline int unlink_retrying(const std::string& path) {
    int rc;
    do rc = ::unlink(path.c_str());
    while (rc != 0 && errno == EINTR);
    return rc;
}

// mkstemp(3) on `pattern` (ending in "XXXXXX"): the new file's descriptor, its name in `name`;
// -1 with errno when none could be made.
inline int mkstemp_retrying(const std::string& pattern, std::string& name) {
    int fd;
    do {
        name = pattern;
        fd = ::mkstemp(name.data());
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// read(2), pread(2), ftruncate(2), flock(2), mkdir(2), opendir(3) and waitpid(2).
inline ssize_t read_retrying(int fd, void* buf, size_t n) {
    return retrying([&] { return ::read(fd, buf, n); });
}
inline ssize_t pread_retrying(int fd, void* buf, size_t n, off_t at) {
    return retrying([&] { return ::pread(fd, buf, n, at); });
}
inline int ftruncate_retrying(int fd, off_t length) {
    return retrying([&] { return ::ftruncate(fd, length); });
}
inline int flock_retrying(int fd, int operation) {
    return retrying([&] { return ::flock(fd, operation); });
}
inline int mkdir_retrying(const std::string& path, mode_t mode) {
    return retrying([&] { return ::mkdir(path.c_str(), mode); });
}
inline DIR* opendir_retrying(const std::string& path) {
    return retrying([&] { return ::opendir(path.c_str()); });
}
inline pid_t waitpid_retrying(pid_t pid, int* status, int options = 0) {
    return retrying([&] { return ::waitpid(pid, status, options); });
}

// Brings the folder's entries to the disk, so that a file just made or renamed in it survives a
// power cut. Gives 0, or the errno of a flush that failed. A folder this program may not open
// (search rights only) or a file system with no flush of its own has nothing to flush here.
inline int sync_folder(const std::string& path) {
    const int fd = open_retrying(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES || errno == EPERM ? 0 : errno;
    const int rc = fsync_retrying(fd, false);
    const int err = rc == 0 ? 0 : errno;
    ::close(fd);
    return err == EINVAL || err == EROFS || err == ENOTSUP ? 0 : err;
}

}  // namespace vt
