// SPDX-License-Identifier: GPL-3.0-or-later
// The real printers: a device, a file, the spooler. Every wait is a bounded step of the
// program's own wait (the screen shown, the keys served), and no wait outlasts the printer's
// time-out.
#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

#include "base/failure.h"
#include "base/fd_io.h"
#include "base/spawn.h"
#include "printer/printer.h"

namespace vt {

namespace {

using steady = std::chrono::steady_clock;

// The longest single step of a printer wait: short enough to notice a printer that comes back
// and to keep the clock on the screen running, long enough to cost nothing.
constexpr int poll_step_ms = 100;

steady::time_point deadline_after(double seconds) {
    return steady::now() +
           std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(seconds));
}

// Milliseconds to sleep now: one step, or what is left before the deadline; 0 once it passed.
int next_wait_ms(steady::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now());
    if (left.count() <= 0) return 0;
    return static_cast<int>(std::min<long long>(left.count(), poll_step_ms));
}

bool past(steady::time_point deadline) {
    return steady::now() >= deadline;
}

[[noreturn]] void fail(int code, const std::string& what, int err = 0) {
    throw Failure(code, what, err);
}

// Errors no wait can mend: the target is missing, of the wrong kind or forbidden.
bool fails_for_good(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case EISDIR:
        case EACCES:
        case EPERM:
        case EROFS:
        case ELOOP:
        case ENAMETOOLONG:
        case ENXIO:
        case ENODEV:
        case ETXTBSY:
        case EINVAL:
            return true;
        default:
            return false;
    }
}

// "file:/x/sheet.txt: permission denied": the target as the setting names it, and why.
std::string target_trouble(const std::string& target, int err) {
    return target + ": " + system_reason(err);
}

// A write that turns a reader gone away into EPIPE instead of a signal that ends the program:
// SIGPIPE is held back in this thread for the write and a pending one taken away.
ssize_t write_without_sigpipe(int fd, const char* data, size_t size) {
    sigset_t pipe_set, old;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
    ssize_t n = ::write(fd, data, size);
    int err = errno;
    if (n < 0 && err == EPIPE) {
        timespec zero{0, 0};
        retrying([&] { return sigtimedwait(&pipe_set, nullptr, &zero); });
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return n;
}

}  // namespace

size_t PartialItem::resume_at(std::string_view item) {
    size_t at = (!item_.empty() && item == item_) ? done_ : 0;
    item_.clear();
    done_ = 0;
    return at;
}

void PartialItem::failed(std::string_view item, size_t done) {
    item_ = item;
    done_ = done;
}

// ---- device ----

DevicePrinter::DevicePrinter(std::string path, double timeout_seconds)
    : path_(std::move(path)), timeout_(timeout_seconds) {}

DevicePrinter::~DevicePrinter() {
    close_device();
}

void DevicePrinter::close_device() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// False while the device is not there to take output (a pipe nobody reads yet, a printer
// unplugged or held by another program): the caller tries again until the time-out.
bool DevicePrinter::open_device() {
    // O_APPEND: a device path that turns out to be an ordinary file is added to, not overwritten.
    fd_ = open_retrying(path_.c_str(), O_WRONLY | O_NONBLOCK | O_APPEND | O_CLOEXEC | O_NOCTTY);
    if (fd_ >= 0) return true;
    switch (errno) {
        case ENXIO:
        case ENOENT:
        case ENODEV:
        case EBUSY:
        case EAGAIN:
            return false;
        default: {
            // Refused for good (no permission, not a device): waiting cannot help, so the printer
            // is not answering at once, as with no printer at all.
            const int err = errno;
            fail(failure::device_timeout, target_trouble("device:" + path_, err), err);
        }
    }
}

// The parallel driver's status lines, where the driver has them; a pipe or file has none.
void DevicePrinter::check_status() const {
    int status = 0;
    if (::ioctl(fd_, LPGETSTATUS, &status) != 0) return;
    if (status & LP_PERRORP) return;  // the error line is active low: no fault reported
    if (status & LP_POUTPA) fail(failure::out_of_paper, "printer out of paper");
    fail(failure::device_fault, (status & LP_PSELECD) ? "printer error" : "printer off-line");
}

void DevicePrinter::send(std::string_view bytes) {
    size_t done = partial_.resume_at(bytes);
    try {
        // The time-out counts from the last byte the printer took.
        auto deadline = deadline_after(timeout_);
        while (done < bytes.size()) {
            if (fd_ < 0 && !open_device()) {
                if (past(deadline)) fail(failure::device_timeout, "printer not answering");
                wait(-1, 0, next_wait_ms(deadline));
                continue;
            }
            ssize_t n = write_without_sigpipe(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                deadline = deadline_after(timeout_);
                continue;
            }
            int err = n < 0 ? errno : EAGAIN;
            if (err == EINTR) continue;
            if (err == EAGAIN) {
                check_status();
                if (past(deadline)) fail(failure::device_timeout, "printer time-out");
                wait(fd_, POLLOUT, next_wait_ms(deadline));
                // A pipe whose reader left reports an error here; the next write sees EPIPE.
                continue;
            }
            if (err == EPIPE) {
                // The reader went away: wait for one to come back, as for a printer switched off.
                close_device();
                continue;
            }
            if (err == ENOSPC) fail(failure::out_of_paper, "printer out of paper");
            if (err == EIO) check_status();
            fail(failure::device_fault, "printer fault");
        }
    } catch (...) {
        // A failure, or a key that left the wait: what went out is not sent twice.
        partial_.failed(bytes, done);
        throw;
    }
}

// ---- file ----

FilePrinter::FilePrinter(std::string path) : path_(std::move(path)) {}

FilePrinter::~FilePrinter() {
    if (fd_ >= 0) ::close(fd_);
}

// A full disk is out of paper, to be mended and tried again; a target that can never take the
// work sheet (its folder missing, a folder, no permission) is a time-out at once, told with the
// reason; anything else is a fault.
[[noreturn]] static void file_fail(const std::string& path, int err) {
    std::string what = "file:" + path + ": ";
    what += (err == ENOENT) ? "no such folder" : system_reason(err);
    if (err == ENOSPC || err == EDQUOT) fail(failure::out_of_paper, what, err);
    if (fails_for_good(err)) fail(failure::device_timeout, what, err);
    fail(failure::device_fault, what, err);
}

void FilePrinter::send(std::string_view bytes) {
    size_t done = partial_.resume_at(bytes);
    try {
        if (fd_ < 0) {
            fd_ = open_retrying(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            if (fd_ < 0) file_fail(path_, errno);
        }
        done = write_all(fd_, bytes, -1, done);
        if (done < bytes.size()) file_fail(path_, errno != 0 ? errno : EIO);
    } catch (const Failure&) {
        partial_.failed(bytes, done);
        throw;
    }
}

void FilePrinter::hand_over() {
    if (fd_ < 0) return;
    if (fsync_retrying(fd_, true) != 0 && errno != EINVAL) file_fail(path_, errno);
}

// ---- spooler ----

std::vector<std::string> split_command_words(std::string_view command) {
    std::vector<std::string> words;
    std::string word;
    for (char c : command) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

SpoolPrinter::SpoolPrinter(std::vector<std::string> command, double timeout_seconds)
    : command_(std::move(command)), timeout_(timeout_seconds) {}

namespace {

// Only line ends (and form feeds, blanks): nothing would be printed on a sheet of it.
bool blank_paper(std::string_view text) {
    return text.find_first_not_of("\r\n\f ") == std::string_view::npos;
}

}  // namespace

void SpoolPrinter::send(std::string_view bytes) {
    // Pieces up to and including a form feed. A whole page goes out once the next one has
    // more than line ends; a failed hand-over keeps the rest of the item back, and sending the
    // item again goes on where it stopped.
    size_t from = partial_.resume_at(bytes);
    try {
        while (from < bytes.size()) {
            size_t ff = bytes.find('\f', from);
            size_t end = ff == std::string_view::npos ? bytes.size() : ff + 1;
            std::string_view piece = bytes.substr(from, end - from);
            if (ended_ > 0 && piece.find_first_not_of("\r\n") != std::string_view::npos) {
                submit(page_.substr(0, ended_));
                page_.erase(0, ended_);
                ended_ = 0;
            }
            page_.append(piece);
            if (ff != std::string_view::npos) ended_ = page_.size();
            from = end;
        }
    } catch (...) {
        partial_.failed(bytes, from);
        throw;
    }
}

void SpoolPrinter::hand_over() {
    // Everything held is one job: the last page with the line ends after its form feed.
    if (!blank_paper(page_)) submit(page_);
    page_.clear();
    ended_ = 0;
}

void SpoolPrinter::drop_held() {
    page_.clear();
    ended_ = 0;
    partial_ = {};
}

namespace {

// Ends a print command that is not done (it overstayed the time-out, or the wait was left)
// and collects it.
void stop_child(pid_t pid) {
    ::kill(pid, SIGKILL);
    waitpid_retrying(pid, nullptr);
}

// The child's end as a descriptor to wait on (Linux 5.3 and later); -1 where there is none,
// and the wait then looks again in short steps.
int child_exit_fd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

}  // namespace

// One run of the print command. However the hand-over ends (a failure, a time-out, a key that
// leaves the wait), the descriptors are closed and a command still running is ended and
// collected: the page stays held, to go out whole with the next try.
struct SpoolPrinter::Job {
    pid_t pid = -1;
    int in = -1;      // the command's standard input
    int exited = -1;  // readable once it has ended
    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job() {
        close_input();
        if (exited >= 0) ::close(exited);
        if (pid > 0) stop_child(pid);
    }
    void close_input() {
        if (in >= 0) ::close(in);
        in = -1;
    }
};

void SpoolPrinter::submit(const std::string& page) {
    if (blank_paper(page)) return;
    Job job;
    start_job(job);
    auto deadline = deadline_after(timeout_);
    const bool taken = feed_page(job, page, deadline);
    job.close_input();
    const int status = await_end(job, deadline);
    if (!taken || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(failure::device_fault, "the print command failed");
}

void SpoolPrinter::start_job(Job& job) {
    if (command_.empty()) fail(failure::device_fault, "no print command");
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) fail(failure::device_fault, "cannot start printing");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
    // The command's own words ("request id is ...") would smear the screen.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = spawn_program(command_, {SIGPIPE}, &actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[0]);
    if (rc != 0) {
        ::close(pipe_fds[1]);
        // A command that is not there or may not run stays so: no retry can help.
        const std::string what = "spool:" + command_[0] + ": " + system_reason(rc);
        if (rc == ENOENT || rc == EACCES || rc == EPERM || rc == ENOEXEC || rc == ENOTDIR)
            fail(failure::device_timeout, what, rc);
        fail(failure::device_fault, what, rc);
    }
    job.pid = pid;
    job.in = pipe_fds[1];
    job.exited = child_exit_fd(pid);
    // Handed over without blocking: a command that stops reading must not hang us.
    ::fcntl(job.in, F_SETFL, ::fcntl(job.in, F_GETFL) | O_NONBLOCK);
}

bool SpoolPrinter::feed_page(Job& job, const std::string& page,
                             std::chrono::steady_clock::time_point& deadline) {
    size_t done = 0;
    while (done < page.size()) {
        const ssize_t n = write_without_sigpipe(job.in, page.data() + done, page.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            deadline = deadline_after(timeout_);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;  // it ended without reading the page
        if (past(deadline))
            fail(failure::device_timeout, "the print command does not take the page");
        wait(job.in, POLLOUT, next_wait_ms(deadline));
    }
    return true;
}

int SpoolPrinter::await_end(Job& job, std::chrono::steady_clock::time_point deadline) {
    int status = 0;
    for (;;) {
        const pid_t got = ::waitpid(job.pid, &status, WNOHANG);
        if (got == job.pid) break;
        if (got < 0 && errno != EINTR) {
            job.pid = -1;
            fail(failure::device_fault, "print command lost");
        }
        if (past(deadline)) fail(failure::device_timeout, "the print command does not finish");
        if (job.exited >= 0)
            wait(job.exited, POLLIN, next_wait_ms(deadline));
        else
            wait(-1, 0, std::min(next_wait_ms(deadline), 20));
    }
    job.pid = -1;
    return status;
}

}  // namespace vt
