// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/real_machine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/fake_machine.h"
#include "tests/terminal/pty_support.h"

namespace vt {
namespace {

using test::Pty;

bool has(const std::string& out, std::string_view what) {
    return out.find(what) != std::string::npos;
}

// Runs `program` on the real machine in a child on a terminal of its own, in `folder`.
test::ChildRun run_machine(Pty& pty, const std::string& folder,
                           const std::function<void(Platform&)>& program,
                           const std::function<void(const std::string&)>& watch = {}) {
    return test::run_on_pty(
        pty,
        [&] {
            ::setenv("TERM", "xterm-256color", 1);
            ::setenv("VT_SOUND", "off", 1);
            ::setenv("VT_PRINTER", "none", 1);
            if (::chdir(folder.c_str()) != 0) return 99;
            return run_on_terminal(program);
        },
        watch);
}

TEST(RealMachine, EndsWithTheStatusAndTheTerminalAsFound) {
    test::TempDir folder;
    Pty pty;
    termios before = pty.mode();
    auto run = run_machine(pty, folder.path(), [](Platform& p) {
        p.screen.print("HELLO");
        p.display.refresh(p.screen);
        throw EndProgram{3, ""};
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 3);
    EXPECT_TRUE(has(run.output, "HELLO"));
    EXPECT_TRUE(has(run.output, "\x1b[?1049l"));  // out of the alternate screen
    EXPECT_TRUE(test::same_mode(pty.mode(), before));
}

// Ctrl-L in a wait draws the whole screen again and is never a key of the program.
TEST(RealMachine, CtrlLRedrawsTheWholeScreen) {
    test::TempDir folder;
    Pty pty;
    bool typed = false;
    auto run = run_machine(
        pty, folder.path(),
        [](Platform& p) {
            p.screen.locate(11, 5);
            p.screen.print("HELLO");
            for (;;) {
                p.display.refresh(p.screen);
                Key k = p.keyboard.poll(1000);
                if (k.code == 12) throw EndProgram{12, ""};
                if (k.code == 'q') throw EndProgram{3, ""};
            }
        },
        [&](const std::string& out) {
            if (typed || !has(out, "HELLO")) return;
            typed = true;
            ASSERT_EQ(::write(pty.master, "\x0cq", 2), 2);
        });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 3);
    const auto first = run.output.find("HELLO");
    ASSERT_NE(first, std::string::npos);
    const auto clear = run.output.find("\x1b[H\x1b[2J", first);
    ASSERT_NE(clear, std::string::npos) << ::testing::PrintToString(run.output);
    EXPECT_NE(run.output.find("HELLO", clear), std::string::npos);
}

TEST(RealMachine, AnEscapingErrorIsToldAfterTheTerminalIsGivenBack) {
    test::TempDir folder;
    Pty pty;
    termios before = pty.mode();
    auto run = run_machine(pty, folder.path(),
                           [](Platform&) { throw std::runtime_error("disk on fire"); });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 70);
    auto restored = run.output.rfind("\x1b[?1049l");
    ASSERT_NE(restored, std::string::npos);
    EXPECT_NE(run.output.find("disk on fire", restored), std::string::npos);
    EXPECT_TRUE(test::same_mode(pty.mode(), before));
}

TEST(RealMachine, NextProgramStartsOnARestoredTerminalWithTheClockOffset) {
    test::TempDir folder;
    std::string script = folder.file("next-prog");
    folder.write("next-prog", "#!/bin/sh\nstty -g > \"" + folder.file("mode") +
                                  "\"\necho \"$VT_CLOCK_OFFSET\" > \"" + folder.file("offset") +
                                  "\"\n");
    ::chmod(script.c_str(), 0755);

    Pty reference;  // what the program sees when started straight from the shell
    test::run_on_pty(reference, [&] {
        ::execl(script.c_str(), "next-prog", static_cast<char*>(nullptr));
        return 98;
    });
    std::string expected_mode = folder.read("mode");

    Pty pty;
    auto run = run_machine(pty, folder.path(), [&](Platform& p) {
        p.clock.set_time(p.clock.time_text() == "03:00:00" ? "04:00:00" : "03:00:00");
        p.display.refresh(p.screen);
        throw EndProgram{0, script};
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(folder.read("mode"), expected_mode);
    std::string offset = folder.read("offset");
    EXPECT_NE(offset, "\n");
    EXPECT_NE(offset, "0\n");
}

TEST(RealMachine, ProgramThatCannotStartIsReported) {
    test::TempDir folder;
    Pty pty;
    auto run = run_machine(pty, folder.path(), [&](Platform&) {
        throw EndProgram{0, folder.file("no-such")};
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_TRUE(has(run.output, "cannot start"));
}

TEST(RealMachine, RefusesToRunWithoutATerminal) {
    test::TempDir folder;
    Pty pty;
    bool ran = false;
    auto run = test::run_on_pty(pty, [&] {
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        return run_on_terminal([&](Platform&) { ran = true; });
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_TRUE(has(run.output, "needs a terminal"));
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace vt
