// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pseudo-terminals for the tests of the real machine: a terminal of a given size whose output
// the test reads back, and a child process run on one.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace vt::test {

class Pty {
  public:
    explicit Pty(int rows = 25, int cols = 80, const termios* mode = nullptr) {
        winsize ws{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
        if (::openpty(&master, &slave, nullptr, mode, &ws) != 0) std::perror("openpty");
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    void resize(int rows, int cols) {
        winsize ws{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
        ::ioctl(master, TIOCSWINSZ, &ws);
    }
    // Everything the terminal was sent so far.
    std::string drain() {
        std::string out;
        char buf[4096];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) out.append(buf, n);
        return out;
    }
    termios mode() const {
        termios t{};
        ::tcgetattr(slave, &t);
        return t;
    }

    int master = -1, slave = -1;
};

inline bool same_mode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

struct ChildRun {
    int status = -1;     // as waitpid gives it
    std::string output;  // what the child sent to its terminal
};

// Runs `body` in a child process whose controlling terminal, standard input, output and error
// are `pty`; the child ends with the exit status `body` returns. Output is read while it runs,
// so a full terminal never stalls it; a child that runs for more than 20 s is killed. `watch`,
// when given, sees the output so far each time more has come (to type at the child).
inline ChildRun run_on_pty(Pty& pty, const std::function<int()>& body,
                           const std::function<void(const std::string&)>& watch = {}) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::ioctl(pty.slave, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd) ::dup2(pty.slave, fd);
        ::close(pty.master);
        int rc = body();
        std::fflush(nullptr);
        ::_exit(rc);
    }
    ChildRun run;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        pollfd p{pty.master, POLLIN, 0};
        ::poll(&p, 1, 50);
        std::string more = pty.drain();
        run.output += more;
        if (watch && !more.empty()) watch(run.output);
        if (::waitpid(pid, &run.status, WNOHANG) == pid) break;
        if (std::chrono::steady_clock::now() > give_up) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &run.status, 0);
            break;
        }
    }
    run.output += pty.drain();
    return run;
}

}  // namespace vt::test
