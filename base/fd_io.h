#pragma once
// Writes and flushes on file descriptors, as every part of the programs makes them: an
// interrupted call is made again, a short write goes on where it stopped.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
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

// Brings the folder's entries to the disk, so that a file just made or renamed in it survives a
// power cut. Gives 0, or the errno of a flush that failed. A folder this program may not open
// (search rights only) or a file system with no flush of its own has nothing to flush here.
inline int sync_folder(const std::string& path) {
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == EACCES || errno == EPERM ? 0 : errno;
    const int rc = fsync_retrying(fd, false);
    const int err = rc == 0 ? 0 : errno;
    ::close(fd);
    return err == EINVAL || err == EROFS || err == ENOTSUP ? 0 : err;
}

}  // namespace vt
