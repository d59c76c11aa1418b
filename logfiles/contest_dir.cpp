#include "logfiles/contest_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/failure.h"

namespace vt {

static void fail_errno(const std::string& what) {
    int err = errno;
    throw Failure(failure_from_errno(err), what, err);
}

static int open_retrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}

std::string to_upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c -= 32;
    return out;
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
    DIR* d = opendir(path_.c_str());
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

std::optional<std::string> ContestDir::find(std::string_view name) const {
    if (!is_plain_file_name(name)) return std::nullopt;
    // The exact name first: the cheap and common case.
    std::string exact = path_ + "/" + std::string(name);
    struct stat st{};
    if (::stat(exact.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return std::string(name);
    for (auto& e : entries()) {
        if (!iequals(e, name)) continue;
        std::string p = path_ + "/" + e;
        if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return e;
    }
    return std::nullopt;
}

std::string ContestDir::path_for(std::string_view name) const {
    if (!is_plain_file_name(name)) throw Failure(failure::file_not_found, "bad file name");
    auto found = find(name);
    return path_ + "/" + (found ? *found : std::string(name));
}

long long ContestDir::size(std::string_view name) const {
    auto found = find(name);
    if (!found) throw Failure(failure::file_not_found, std::string(name) + " not found");
    struct stat st{};
    if (::stat((path_ + "/" + *found).c_str(), &st) != 0) fail_errno(std::string(name));
    return st.st_size;
}

std::string ContestDir::read_all(std::string_view name) const {
    auto found = find(name);
    if (!found) throw Failure(failure::file_not_found, std::string(name) + " not found");
    int fd = open_retrying((path_ + "/" + *found).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail_errno(std::string(name));
    std::string out;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            errno = err;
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
static bool write_all(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

static int fsync_retrying(int fd, bool data_only) {
    int rc;
    do rc = data_only ? ::fdatasync(fd) : ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    return rc;
}

static void sync_folder(const std::string& path) {
    int fd = open_retrying(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync_retrying(fd, false);
        ::close(fd);
    }
}

void ContestDir::replace(std::string_view name, std::string_view bytes) const {
    std::string target = path_for(name);
    std::string tmp = path_ + "/." + std::string(name) + ".tmp";
    int fd = open_retrying(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail_errno(std::string(name));
    // The old file stays as it was on every failure, and no temporary file is left behind.
    auto give_up = [&](int err, bool open) {
        if (open) ::close(fd);
        ::unlink(tmp.c_str());
        errno = err;
        fail_errno(std::string(name));
    };
    if (!write_all(fd, bytes) || fsync_retrying(fd, false) != 0) give_up(errno, true);
    ::close(fd);
    int rc;
    do rc = ::rename(tmp.c_str(), target.c_str());
    while (rc != 0 && errno == EINTR);
    if (rc != 0) give_up(errno, false);
    sync_folder(path_);
}

void ContestDir::append(std::string_view name, std::string_view bytes) const {
    std::string target = path_for(name);
    int fd = open_retrying(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) fail_errno(std::string(name));
    if (!write_all(fd, bytes) || fsync_retrying(fd, true) != 0) {
        int err = errno;
        ::close(fd);
        errno = err;
        fail_errno(std::string(name));
    }
    ::close(fd);
}

void ContestDir::remove(std::string_view name) const {
    auto found = find(name);
    if (!found) throw Failure(failure::file_not_found, std::string(name) + " not found");
    if (::unlink((path_ + "/" + *found).c_str()) != 0) fail_errno(std::string(name));
}

std::vector<std::string> ContestDir::names_with_extension(std::string_view ext) const {
    std::vector<std::string> out;
    std::string dot = "." + std::string(ext);
    for (auto& e : entries()) {
        if (e.size() <= dot.size()) continue;
        if (!iequals(std::string_view(e).substr(e.size() - dot.size()), dot)) continue;
        struct stat st{};
        if (::stat((path_ + "/" + e).c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(e);
    }
    return out;
}

void ContestDir::remove_matching(std::string_view pattern) const {
    // Only the "*.EXT" form is used.
    std::string_view ext = pattern.substr(pattern.find('.') + 1);
    auto names = names_with_extension(ext);
    if (names.empty()) throw Failure(failure::file_not_found, std::string(pattern) + " matches nothing");
    for (auto& n : names)
        if (::unlink((path_ + "/" + n).c_str()) != 0) fail_errno(n);
    sync_folder(path_);
}

std::string ContestDir::move_into_new_folder(std::string_view folder_name,
                                             const std::vector<std::string>& extensions) const {
    std::string name(folder_name);
    // Two wipes in one minute get folders of their own; nothing is ever moved over a file.
    for (int n = 2; ::mkdir((path_ + "/" + name).c_str(), 0755) != 0; ++n) {
        if (errno == EINTR) continue;
        if (errno != EEXIST || n > 99) fail_errno(name);
        name = std::string(folder_name) + "-" + std::to_string(n);
    }
    for (const auto& ext : extensions) {
        for (const auto& file : names_with_extension(ext)) {
            std::string to = path_ + "/" + name + "/" + file;
            if (::rename((path_ + "/" + file).c_str(), to.c_str()) != 0) fail_errno(file);
        }
    }
    sync_folder(path_ + "/" + name);
    sync_folder(path_);
    return name;
}

}  // namespace vt
