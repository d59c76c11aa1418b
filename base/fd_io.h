#pragma once
// Writes and flushes on file descriptors, and the calls on names of files, as every part of the
// programs makes them: an interrupted call is made again, a short write goes on where it
// stopped.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace vt {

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
