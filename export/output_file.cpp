#include "export/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "export/contest_log.h"
#include "logfiles/log_files.h"

namespace vt {

namespace {

struct Split {
    std::string folder, name;
};

Split split_path(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool same_folder(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool has_extension(std::string_view name, std::string_view ext) {
    return name.size() > ext.size() && iequals(name.substr(name.size() - ext.size()), ext);
}

std::string reason(int err) {
    return std::strerror(err);
}

}  // namespace

bool is_contest_file(const ContestDir& dir, const std::string& path) {
    Split p = split_path(path);
    if (!same_folder(p.folder, dir.path())) return false;
    if (has_extension(p.name, ".BND") || has_extension(p.name, ".DAT")) return true;
    for (const char* n : {logger_listing_file, "err-log.dat", "Vantrel.DOC"})
        if (iequals(p.name, n)) return true;
    return false;
}

void write_output_file(const ContestDir& dir, const std::string& path, std::string_view bytes) {
    Split p = split_path(path);
    if (p.name.empty() || p.name == "." || p.name == "..")
        throw ExportError("the output " + path + " is not a file name");
    if (is_contest_file(dir, path))
        throw ExportError("the output " + path + " would replace one of the contest's own files");
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw ExportError("the output " + path + " is a folder");

    // mkstemp makes the name unique and refuses to follow a planted link.
    const std::string pattern = (p.folder == "/" ? "" : p.folder) + "/." + p.name + ".XXXXXX";
    std::string tmp;
    int fd;
    do {
        tmp = pattern;
        fd = ::mkstemp(tmp.data());
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw ExportError("cannot write in " + p.folder + ": " + reason(errno));
    auto fail = [&](const std::string& what) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        throw ExportError(what + " " + path + ": " + reason(err));
    };
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write");
        }
        if (n == 0) {  // nothing taken: no room, and no reason to try for ever
            errno = ENOSPC;
            fail("cannot write");
        }
        done += static_cast<size_t>(n);
    }
    if (::fchmod(fd, 0644) != 0) fail("cannot write");
    int rc;
    do rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) fail("cannot write");
    // EINTR from close still closes it, and the data is on disk already.
    if (::close(fd) != 0 && errno != EINTR) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw ExportError("cannot write " + path + ": " + reason(err));
    }
    do rc = ::rename(tmp.c_str(), path.c_str());
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw ExportError("cannot write " + path + ": " + reason(err));
    }
    int dfd;
    do dfd = ::open(p.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (dfd < 0 && errno == EINTR);
    if (dfd >= 0) {
        while (::fsync(dfd) != 0 && errno == EINTR) {
        }
        ::close(dfd);
    }
}

}  // namespace vt
