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
    throw Failure(failure_from_errno(err), what);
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
    int fd = ::open((path_ + "/" + *found).c_str(), O_RDONLY | O_CLOEXEC);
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

static void write_all(int fd, std::string_view bytes, const std::string& what) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            errno = err;
            fail_errno(what);
        }
        done += static_cast<size_t>(n);
    }
}

static void sync_folder(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void ContestDir::replace(std::string_view name, std::string_view bytes) const {
    std::string target = path_for(name);
    std::string tmp = path_ + "/." + std::string(name) + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail_errno(std::string(name));
    write_all(fd, bytes, std::string(name));
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        errno = err;
        fail_errno(std::string(name));
    }
    ::close(fd);
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        errno = err;
        fail_errno(std::string(name));
    }
    sync_folder(path_);
}

void ContestDir::append(std::string_view name, std::string_view bytes) const {
    std::string target = path_for(name);
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) fail_errno(std::string(name));
    write_all(fd, bytes, std::string(name));
    if (::fdatasync(fd) != 0) {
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

}  // namespace vt
