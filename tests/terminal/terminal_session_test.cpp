// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tests/terminal/pty_support.h"

namespace vt {
namespace {

using test::Pty;

// The program's terminal mode: raw, as curses would leave it while the program runs.
void go_raw() {
    termios t{};
    ::tcgetattr(0, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(0, TCSANOW, &t);
}

enum class End { normal, exception, signal_from_outside, crash };

struct Case {
    const char* name;
    End end;
    int sig;
};

TEST(TerminalSession, GivesTheTerminalBackOnEveryWayOut) {
    const Case cases[] = {
        {"normal end", End::normal, 0},
        {"exception", End::exception, 0},
        {"SIGTERM", End::signal_from_outside, SIGTERM},
        {"SIGHUP", End::signal_from_outside, SIGHUP},
        {"SIGINT", End::signal_from_outside, SIGINT},
        {"SIGQUIT", End::signal_from_outside, SIGQUIT},
        {"SIGSEGV", End::crash, SIGSEGV},
        {"SIGBUS", End::crash, SIGBUS},
        {"SIGFPE", End::crash, SIGFPE},
        {"SIGILL", End::crash, SIGILL},
        {"SIGABRT", End::crash, SIGABRT},
    };
    for (const auto& c : cases) {
        Pty pty;
        termios before = pty.mode();
        auto run = test::run_on_pty(pty, [&] {
            try {
                TerminalSession session(0, 1);
                session.set_reset_bytes("<reset>");
                go_raw();
                if (c.end == End::exception) throw std::runtime_error("gone wrong");
                if (c.end == End::crash) {
                    if (c.sig == SIGABRT) std::abort();
                    ::raise(c.sig);
                }
                if (c.end == End::signal_from_outside) {
                    ::kill(::getpid(), c.sig);  // as `kill` from another shell would
                }
            } catch (const std::exception&) {
            }
            return 0;
        });
        if (c.sig != 0) {
            ASSERT_TRUE(WIFSIGNALED(run.status)) << c.name;
            EXPECT_EQ(WTERMSIG(run.status), c.sig) << c.name;
        } else {
            ASSERT_TRUE(WIFEXITED(run.status)) << c.name;
        }
        EXPECT_NE(run.output.find("<reset>"), std::string::npos) << c.name;
        EXPECT_TRUE(test::same_mode(pty.mode(), before)) << c.name;
    }
}

// Stopped from outside: the shell has its terminal while the program is stopped; the continue
// is reported so that the display takes the terminal back.
TEST(TerminalSession, AStopGivesTheTerminalBackAndTheContinueIsReported) {
    Pty pty;
    const termios before = pty.mode();
    bool shell_mode_while_stopped = false;
    bool continued = false;
    auto run = test::run_on_pty(
        pty,
        [] {
            TerminalSession session(0, 1);
            session.set_reset_bytes("<reset>");
            go_raw();
            std::printf("pid=%d;", static_cast<int>(::getpid()));
            std::fflush(stdout);
            ::raise(SIGTSTP);
            return session.take_continued() ? 0 : 1;
        },
        [&](const std::string& out) {
            if (continued || out.find("<reset>") == std::string::npos) return;
            const auto at = out.find("pid=");
            ASSERT_NE(at, std::string::npos);
            const pid_t pid = std::atoi(out.c_str() + at + 4);
            ::usleep(200 * 1000);  // the mode is put back just after the bytes
            shell_mode_while_stopped = test::same_mode(pty.mode(), before);
            continued = true;
            ::kill(pid, SIGCONT);
        });
    EXPECT_TRUE(shell_mode_while_stopped);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
}

TEST(TerminalSession, ResizeWakesTheWaitFd) {
    Pty pty;
    auto run = test::run_on_pty(pty, [] {
        TerminalSession session(0, 1);
        ::raise(SIGWINCH);
        pollfd p{session.wake_fd(), POLLIN, 0};
        bool woke = ::poll(&p, 1, 5000) == 1;
        ::raise(SIGCONT);
        return woke && session.take_continued() && !session.take_continued() ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
}

}  // namespace
}  // namespace vt
