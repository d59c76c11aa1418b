// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/fd_io.h"
#include "export/contest_log.h"
#include "export/shown_text.h"
#include "logfiles/log_files.h"

namespace vt {

namespace {

// Sends one export to its destination. write_output_file stats the path and picks one of two ways:
// write_in_place writes straight into a pipe, terminal or device, while replace_file builds a
// temporary file in the target's folder and renames it over the target. Both hand the caller's
// produce function an FdSink and turn system failures into ExportError. The contest's own files
// are looked for before a regular file is opened, so a refusal leaves the disk untouched.
struct Split {
    std::string folder, name;
};

// The folder part can be used as it stands: "log.txt" gives "." and "log.txt", "/log.txt" gives
// "/" rather than an empty folder. "out/" gives an empty name, which write_output_file refuses.
Split split_path(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Compares device and inode, so "logs" and "./logs" match; a folder that cannot be statted matches
// nothing.
bool same_folder(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return same_file(sa, sb);
}

bool has_extension(std::string_view name, std::string_view ext) {
    return name.size() > ext.size() && iequals(name.substr(name.size() - ext.size()), ext);
}

// The sink's destructor does not flush, so produce has to call flush() itself or the last piece,
// under 64 KiB, is lost. The descriptor stays with the caller, which closes it.
class FdSink : public Sink {
  public:
    FdSink(int fd, const std::string& path) : fd_(fd), path_(path) {}

  protected:
    void write(std::string_view bytes) override {
        // A write that takes nothing is a full disk.
        if (write_all(fd_, bytes) < bytes.size())
            throw ExportError("cannot write " + path_ + ": " + reason(errno != 0 ? errno : ENOSPC));
    }

  private:
    int fd_;
    std::string path_;
};

// A pipe, a terminal or a device: the output goes into it as it is.
void write_in_place(const std::string& path, int flags, const std::function<void(Sink&)>& produce) {
    const int fd = open_retrying(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | flags);
    if (fd < 0) throw ExportError("cannot write " + path + ": " + reason(errno));
    try {
        FdSink sink(fd, path);
        produce(sink);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0 && errno != EINTR)
        throw ExportError("cannot write " + path + ": " + reason(errno));
}

void replace_file(const std::string& path, const std::function<void(Sink&)>& produce) {
    Split p = split_path(path);
    // mkstemp makes the name unique and refuses to follow a planted link.
    const std::string pattern = (p.folder == "/" ? "" : p.folder) + "/." + p.name + ".XXXXXX";
    std::string tmp;
    const int fd = mkstemp_retrying(pattern, tmp);
    if (fd < 0) throw ExportError("cannot write in " + p.folder + ": " + reason(errno));
    // For failures while fd is still open; err is passed by value because close and unlink may
    // change errno.
    auto give_up = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw ExportError("cannot write " + path + ": " + reason(err));
    };
    try {
        FdSink sink(fd, path);
        produce(sink);
    } catch (...) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    // mkstemp creates the file for its owner alone, so the mode is widened before the rename makes
    // it visible.
    if (::fchmod(fd, 0644) != 0) give_up(errno);
    if (fsync_retrying(fd, false) != 0) give_up(errno);
    // EINTR from close still closes it, and the data is on disk already.
    if (::close(fd) != 0 && errno != EINTR) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw ExportError("cannot write " + path + ": " + reason(err));
    }
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    if (rename_retrying(tmp, path) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw ExportError("cannot write " + path + ": " + reason(err));
    }
    sync_folder(p.folder);
}

}  // namespace

bool is_contest_file(const std::string& folder, const std::string& path) {
    Split p = split_path(path);
    if (!same_folder(p.folder, folder)) return false;
    if (has_extension(p.name, ".BND") || has_extension(p.name, ".DAT")) return true;
    for (const char* n : {logger_listing_file, "err-log.dat", "Vantrel.DOC"})
        if (iequals(p.name, n)) return true;
    return false;
}

void write_output_file(const std::vector<std::string>& folders, const std::string& path,
                       const std::function<void(Sink&)>& produce) {
    Split p = split_path(path);
    if (p.name.empty() || p.name == "." || p.name == "..")
        throw ExportError("the output " + path + " is not a file name");

    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) throw ExportError("the output " + path + " is a folder");
    if (exists && !S_ISREG(st.st_mode)) return write_in_place(path, 0, produce);

    // A link to a file: the file it names is the one replaced, and the link stays.
    std::string target = path;
    struct stat lst {};
    if (exists && ::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char buf[PATH_MAX];
        struct stat rst {};
        // The resolved name must lead back to the inode that stat saw; otherwise the rename would
        // hit another file or none.
        if (!::realpath(path.c_str(), buf) || ::stat(buf, &rst) != 0 || !same_file(st, rst)) {
            // Named only through the link (a file deleted while open): write it as it is.
            for (const auto& folder : folders)
                if (is_contest_file(folder, path))
                    throw ExportError("the output " + path +
                                      " would replace one of the contest's own files");
            // O_TRUNC drops the old text, whose tail would otherwise remain after a shorter
            // export.
            return write_in_place(path, O_TRUNC, produce);
        }
        target = buf;
    }
    // Both names are tested: a link may lie in a contest folder, or lie elsewhere and point into
    // one.
    for (const auto& folder : folders)
        if (is_contest_file(folder, path) || is_contest_file(folder, target))
            throw ExportError("the output " + path +
                              " would replace one of the contest's own files");
    replace_file(target, produce);
}

}  // namespace vt
