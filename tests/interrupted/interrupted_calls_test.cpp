// SPDX-License-Identifier: GPL-3.0-or-later
// A signal that arrives during a system call makes it fail with EINTR; the programs catch
// signals (a resized window, a child that ended), so every call on the contest's files must
// simply be made again. Here the calls are taken over: each fails with EINTR the first times
// it is made, and every operation must come out as if nothing had happened.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <functional>

#include "base/failure.h"
#include "export/output_file.h"
#include "logfiles/folder_lock.h"
#include "logfiles/log_files.h"
#include "printer/printer.h"
#include "tests/support/fake_machine.h"

namespace {

enum Call {
    c_open,
    c_openat,
    c_openat2,
    c_read,
    c_write,
    c_pread,
    c_pwrite,
    c_fsync,
    c_fdatasync,
    c_rename,
    c_unlink,
    c_ftruncate,
    c_flock,
    c_mkdir,
    c_count
};

// How many of the next calls of each kind fail with EINTR.
std::array<int, c_count> interrupts{};
// Every pwrite takes nothing, as on a disk with no room that does not say so.
bool pwrite_takes_nothing = false;

// Flushes of regular files (a folder's flush is not counted), for the tests that a write
// reaches the disk.
int file_flushes = 0;

void count_flush(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ++file_flushes;
}

bool interrupted(Call c) {
    if (interrupts[c] <= 0) return false;
    --interrupts[c];
    errno = EINTR;
    return true;
}

template <class F>
F next_of(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

mode_t mode_argument(int flags, va_list ap) {
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_argument(flags, ap);
    va_end(ap);
    if (interrupted(c_open)) return -1;
    static auto f = next_of<int (*)(const char*, int, ...)>("open");
    return f(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_argument(flags, ap);
    va_end(ap);
    if (interrupted(c_openat)) return -1;
    static auto f = next_of<int (*)(int, const char*, int, ...)>("openat");
    return f(dirfd, path, flags, mode);
}

// The number of arguments depends on the call: all six are passed on, as the C library's own
// wrapper reads them, so the address check would see a read past what a caller put there.
__attribute__((no_sanitize("address"))) long syscall(long number, ...) {
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (auto& x : a) x = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_openat2 && interrupted(c_openat2)) return -1;
    static auto f = next_of<long (*)(long, ...)>("syscall");
    return f(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

ssize_t read(int fd, void* buf, size_t n) {
    if (interrupted(c_read)) return -1;
    static auto f = next_of<ssize_t (*)(int, void*, size_t)>("read");
    return f(fd, buf, n);
}

ssize_t write(int fd, const void* buf, size_t n) {
    if (interrupted(c_write)) return -1;
    static auto f = next_of<ssize_t (*)(int, const void*, size_t)>("write");
    return f(fd, buf, n);
}

ssize_t pread(int fd, void* buf, size_t n, off_t at) {
    if (interrupted(c_pread)) return -1;
    static auto f = next_of<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    return f(fd, buf, n, at);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    if (interrupted(c_pwrite)) return -1;
    if (pwrite_takes_nothing) return 0;
    static auto f = next_of<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return f(fd, buf, n, at);
}

int fsync(int fd) {
    if (interrupted(c_fsync)) return -1;
    count_flush(fd);
    static auto f = next_of<int (*)(int)>("fsync");
    return f(fd);
}

int fdatasync(int fd) {
    if (interrupted(c_fdatasync)) return -1;
    count_flush(fd);
    static auto f = next_of<int (*)(int)>("fdatasync");
    return f(fd);
}

int rename(const char* from, const char* to) {
    if (interrupted(c_rename)) return -1;
    static auto f = next_of<int (*)(const char*, const char*)>("rename");
    return f(from, to);
}

int unlink(const char* path) {
    if (interrupted(c_unlink)) return -1;
    static auto f = next_of<int (*)(const char*)>("unlink");
    return f(path);
}

int ftruncate(int fd, off_t length) {
    if (interrupted(c_ftruncate)) return -1;
    static auto f = next_of<int (*)(int, off_t)>("ftruncate");
    return f(fd, length);
}

int flock(int fd, int op) {
    if (interrupted(c_flock)) return -1;
    static auto f = next_of<int (*)(int, int)>("flock");
    return f(fd, op);
}

int mkdir(const char* path, mode_t mode) {
    if (interrupted(c_mkdir)) return -1;
    static auto f = next_of<int (*)(const char*, mode_t)>("mkdir");
    return f(path, mode);
}

}  // extern "C"

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::failure_code;
using test::TempDir;

// Runs `op` with the next two calls of every kind interrupted.
void interrupting(const std::function<void()>& op) {
    interrupts.fill(2);
    try {
        op();
    } catch (...) {
        interrupts.fill(0);
        throw;
    }
    interrupts.fill(0);
}

TEST(InterruptedCalls, EveryFileOperationIsMadeAgain) {
    TempDir t;
    ContestDir dir(t.path());
    const ContactRecord rec = make_record("QQ7XY", "5A-ON", "12:00");
    struct Case {
        const char* what;
        std::function<void()> op;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"state file", [&] { write_state_text(dir, "ClubName.DAT", "Club"); },
         [&] {
             EXPECT_EQ(t.read("ClubName.DAT"), "\"Club\"\r\n");
             EXPECT_FALSE(t.exists(".ClubName.DAT.tmp"));
         }},
        {"state file read", [&] { EXPECT_EQ(read_state_item(dir, "ClubName.DAT"), "Club"); },
         [] {}},
        {"band file",
         [&] {
             BandFile f(dir, "40-SSB.BND");
             f.append_record(rec);
             f.append_record(rec);
             f.write_record(2, rec);  // a correction
             EXPECT_EQ(f.read_record(2), rec);
             f.truncate_records(1);
         },
         [&] { EXPECT_EQ(t.read("40-SSB.BND"), rec.bytes()); }},
        {"append", [&] { dir.append("err-log.dat", "Error\r\n"); },
         [&] { EXPECT_EQ(t.read("err-log.dat"), "Error\r\n"); }},
        {"listing", [&] { write_band_listing(dir, "DIR-FILE"); },
         [&] { EXPECT_TRUE(parse_band_listing(t.read("DIR-FILE")).well_formed()); }},
        {"folder lock",
         [&] {
             FolderLock lock;
             EXPECT_FALSE(lock.acquire(t.path(), "VT-COLOR"));
         },
         [&] { EXPECT_EQ(t.read(folder_lock_file).substr(0, 10), "VT-COLOR, "); }},
        {"work sheet file",
         [&] {
             FilePrinter p(t.file("sheet.txt"));
             p.print("line");
             p.flush();
         },
         [&] { EXPECT_EQ(t.read("sheet.txt"), "line"); }},
        {"export",
         [&] {
             write_output_file({dir.path()}, t.file("out.log"), [](Sink& out) {
                 out.put("QSO\n");
                 out.flush();
             });
         },
         [&] { EXPECT_EQ(t.read("out.log"), "QSO\n"); }},
        {"wipe",
         [&] {
             dir.move_into_new_folder("WIPED", {"DAT", "BND"});
         },
         [&] { EXPECT_TRUE(t.exists("WIPED/40-SSB.BND")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NO_THROW(interrupting(c.op));
        c.check();
    }
}

// A contact must survive a power cut the moment the logger goes on: each change of a band file
// is flushed before it returns.
TEST(FileFlushes, EveryChangeOfABandFileIsFlushed) {
    TempDir t;
    ContestDir dir(t.path());
    BandFile f(dir, "40-SSB.BND");
    const ContactRecord rec = make_record("QQ7XY", "5A-ON", "12:00");
    f.append_record(rec);
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"new contact", [&] { f.append_record(rec); }},
        {"correction", [&] { f.write_record(1, rec); }},
        {"kill", [&] { f.truncate_records(1); }},
    };
    for (const auto& [what, change] : changes) {
        file_flushes = 0;
        change();
        EXPECT_GE(file_flushes, 1) << what;
    }
}

TEST(InterruptedCalls, AWriteThatTakesNothingIsADiskFullNotALoop) {
    TempDir t;
    ContestDir dir(t.path());
    BandFile f(dir, "40-SSB.BND");
    f.append_record(make_record("QQ1AA", "1A-ON", "10:00"));
    pwrite_takes_nothing = true;
    const int code = failure_code([&] { f.append_record(make_record("QQ7XY", "5A-ON", "12:00")); });
    pwrite_takes_nothing = false;
    EXPECT_EQ(code, failure::disk_full);
    EXPECT_EQ(f.record_count(), 1);
}

}  // namespace
}  // namespace vt
