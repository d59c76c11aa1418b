#include "logfiles/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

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
    ssize_t n;
    do n = ::pread(fd, buf, sizeof buf - 1, 0);
    while (n < 0 && errno == EINTR);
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
    int rc;
    do rc = ::ftruncate(fd, 0);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) return;
    // Only a note for whoever is refused; the lock itself is what counts.
    write_all(fd, text, 0);
}

}  // namespace

FolderLock::~FolderLock() {
    if (fd_ >= 0 && !handed_over_) ::close(fd_);
}

std::optional<std::string> FolderLock::acquire(const std::string& folder,
                                               std::string_view program) {
    const std::string path = folder + "/" + folder_lock_file;
    if (fd_ < 0 && inherited_fd >= 0 && same_file(inherited_fd, path)) {
        // Ours already: the program before this one held it and handed it on.
        fd_ = inherited_fd;
        inherited_fd = -1;
    }
    if (fd_ < 0) {
        // Never through a link: the holder's line would be written wherever it leads.
        do fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0 && errno != ELOOP) {
            do fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            while (fd_ < 0 && errno == EINTR);
        }
        if (fd_ < 0) return std::nullopt;  // no lock file possible: nothing can be written
    }
    int rc;
    do rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool taken = errno == EWOULDBLOCK;
        std::string who = holder_text(fd_);
        ::close(fd_);
        fd_ = -1;
        // A file system without locks cannot tell: the logger goes on as it always has.
        return taken ? std::optional<std::string>(who) : std::nullopt;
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
