// SPDX-License-Identifier: GPL-3.0-or-later
#include "logfiles/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/failure.h"
#include "base/fd_io.h"

namespace vt {
namespace {

const char* const lock_fd_variable = "VT_LOCK_FD";

// The lock handed on by exec, when there is one; -1 otherwise.
int inherited_fd = -1;

int inherited_from_environment() {
    const char* v = std::getenv(lock_fd_variable);
    if (!v || !*v) return -1;
    char* end = nullptr;
    long fd = std::strtol(v, &end, 10);
    if (*end || fd < 0 || fd > 65535) return -1;
    if (::fcntl(static_cast<int>(fd), F_GETFD) < 0) return -1;
    return static_cast<int>(fd);
}

bool same_file(int fd, const std::string& path) {
    struct stat a {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

std::string holder_text(int fd) {
    char buf[200];
    const ssize_t n = pread_retrying(fd, buf, sizeof buf - 1, 0);
    std::string s = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    std::string out;
    for (char c : s) {
        if (c == '\n') break;
        // The file is anyone's to write: nothing from it reaches the terminal as a control.
        out += (static_cast<unsigned char>(c) < 32 || c == 127) ? '?' : c;
    }
    return out.empty() ? "another program" : out;
}

void write_holder(int fd, std::string_view program) {
    char host[256] = "";
    ::gethostname(host, sizeof host - 1);
    std::string text = std::string(program) + ", process " + std::to_string(::getpid()) +
                       " on host " + host + "\n";
    if (ftruncate_retrying(fd, 0) != 0) return;
    // Only a note for whoever is refused; the lock itself is what counts.
    write_all(fd, text, 0);
}

}  // namespace

FolderLock::~FolderLock() {
    if (fd_ >= 0 && !handed_over_) ::close(fd_);
}

namespace {

FolderLock::Refusal cannot_lock(const std::string& why) {
    return {false, std::string(folder_lock_file) + " " + why};
}

// Where a link leads, for the refusal: shown, never followed.
std::string link_target(const std::string& path) {
    char buf[256];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string out;
    for (ssize_t i = 0; i < n; ++i)
        out += (static_cast<unsigned char>(buf[i]) < 32 || buf[i] == 127) ? '?' : buf[i];
    return out;
}

// A link of the lock file's name that leads nowhere is removed. The folder itself is locked
// meanwhile, so two loggers starting at once cannot each remove what the other just made.
// False when it is no such link (any more).
bool removed_dangling_link(const std::string& folder, const std::string& path) {
    const int dir = open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const int rc = flock_retrying(dir, LOCK_EX);
    bool removed = false;
    struct stat link {
    }, target{};
    if (rc == 0 && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
        ::stat(path.c_str(), &target) != 0 && errno == ENOENT)
        removed = unlink_retrying(path) == 0;
    ::close(dir);  // and the folder's lock with it
    return removed;
}

}  // namespace

std::optional<FolderLock::Refusal> FolderLock::acquire(const std::string& folder,
                                                       std::string_view program) {
    const std::string path = folder + "/" + folder_lock_file;
    if (fd_ < 0 && inherited_fd >= 0 && same_file(inherited_fd, path)) {
        // Ours already: the program before this one held it and handed it on.
        fd_ = inherited_fd;
        inherited_fd = -1;
    }
    for (int attempt = 0; fd_ < 0; ++attempt) {
        if (attempt > 3) return cannot_lock("keeps being replaced");
        // Never through a link: the holder's line would be written wherever it leads.
        fd_ = open_retrying(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                            0644);
        if (fd_ >= 0) break;
        int err = errno;
        if (err == ELOOP) {
            if (removed_dangling_link(folder, path)) continue;
            const std::string to = link_target(path);
            return cannot_lock("is a symbolic link: remove it" +
                               (to.empty() ? "" : " (it leads to " + to + ")"));
        }
        if (err == EROFS || err == EACCES) {
            // Read-only media may still hold a lock file to lock.
            fd_ = open_retrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd_ >= 0) break;
        }
        if (err == EISDIR) return cannot_lock("is a folder: remove it");
        return cannot_lock("cannot be made: " + system_reason(err));
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return cannot_lock("is not a plain file: remove it");
    }
    const int rc = flock_retrying(fd_, LOCK_EX | LOCK_NB);
    if (rc != 0) {
        const int err = errno;
        std::string who = err == EWOULDBLOCK ? holder_text(fd_) : std::string();
        ::close(fd_);
        fd_ = -1;
        if (err == EWOULDBLOCK) return Refusal{true, who};
        return cannot_lock("cannot be locked: " + system_reason(err));
    }
    write_holder(fd_, program);
    ::setenv(lock_fd_variable, std::to_string(fd_).c_str(), 1);
    return std::nullopt;
}

void adopt_inherited_folder_lock() {
    inherited_fd = inherited_from_environment();
    if (inherited_fd >= 0) ::fcntl(inherited_fd, F_SETFD, FD_CLOEXEC);
}

void pass_folder_lock_on_exec() {
    const int fd = inherited_from_environment();
    if (fd < 0) return;
    int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
}

}  // namespace vt
