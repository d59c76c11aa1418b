// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/fd_io.h"

namespace vt {

// Lists a folder in name order and loads single files into memory under a byte limit. Failed
// system calls come back as errno values in the returned struct, so a caller must look at the
// error before it uses the entries or bytes. Both functions open a descriptor first and then ask
// about that descriptor, not the path again.
FolderListing list_folder(const std::string& path) {
    FolderListing out;
    const int fd = open_retrying(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        out.error = errno;
        return out;
    }
    DIR* d = ::fdopendir(fd);
    if (!d) {
        // Saved before close, which may set errno itself. The descriptor is still ours here; once
        // fdopendir succeeds it belongs to the stream, and closedir closes it.
        out.error = errno;
        ::close(fd);
        return out;
    }
    for (;;) {
        // A null from readdir means either the end or a failure, and only errno tells them apart.
        // It is cleared on each round because the fstatat below may have left a value in it.
        errno = 0;
        dirent* e = ::readdir(d);
        if (!e) {
            if (errno != 0) {
                out.error = errno;
                // A partly read folder must not pass for a short one, so an error leaves no
                // entries.
                out.entries.clear();
            }
            break;
        }
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry entry;
        entry.name = std::move(name);
        struct stat st {};
        // The name is looked up in the open folder, and flag 0 follows links. A link whose target
        // is missing gives ENOENT too and is skipped.
        if (::fstatat(fd, entry.name.c_str(), &st, 0) != 0) {
            // Gone since the listing: nothing to read. Any other reason is told.
            if (errno == ENOENT) continue;
            entry.kind = FolderEntry::failed;
            entry.error = errno;
        } else if (S_ISREG(st.st_mode)) {
            entry.kind = FolderEntry::file;
            entry.size = st.st_size;
        } else if (S_ISDIR(st.st_mode)) {
            entry.kind = FolderEntry::folder;
        }
        out.entries.push_back(std::move(entry));
    }
    ::closedir(d);
    std::sort(out.entries.begin(), out.entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return out;
}

FileBytes read_bounded(const std::string& path, size_t limit) {
    FileBytes out;
    const int fd = open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out.error = errno;
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        out.error = errno;
        ::close(fd);
        return out;
    }
    out.size = st.st_size;
    if (static_cast<unsigned long long>(st.st_size) > limit) {
        out.too_large = true;
        ::close(fd);
        return out;
    }
    // One byte more than the limit shows a file that grew, or one whose size is not told.
    out.bytes.reserve(static_cast<size_t>(st.st_size) + 1);
    char buf[1 << 16];
    // With a limit of 10 at most 11 bytes are read: the eleventh ends the loop and marks the file
    // as too large below.
    while (out.bytes.size() <= limit) {
        size_t want = std::min(sizeof buf, limit + 1 - out.bytes.size());
        const ssize_t n = read_retrying(fd, buf, want);
        if (n < 0) {
            out.error = errno;
            out.bytes = std::string();
            break;
        }
        if (n == 0) break;
        out.bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (out.error) return out;
    // The count of bytes read replaces the size from fstat, which may have changed or been
    // reported as 0.
    out.size = static_cast<long long>(out.bytes.size());
    if (out.bytes.size() > limit) {
        out.too_large = true;
        out.bytes = std::string();
    }
    return out;
}

}  // namespace vt
