// SPDX-License-Identifier: GPL-3.0-or-later
// The built programs as a shell starts them: what they answer on the command line and which
// terminals they refuse, each time before the terminal or the contest folder is touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/version.h"
#include "tests/support/fake_machine.h"
#include "tests/terminal/pty_support.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

const char* const programs[] = {"VT-COLOR", "VT-MONO", "SORT-VT"};

// The programs are built next to the tests' folder: build/tests/test_terminal, build/VT-COLOR.
std::string built_program(const std::string& name) {
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / name).string();
}

struct ProgramRun {
    int status = -1;
    std::string terminal;  // what reached the terminal (its line ends as the program wrote them)
    std::string errors;    // standard error, kept apart from the terminal
};

// Runs a built program with `args` on a terminal of its own in `folder`, with TERM `term`.
ProgramRun run_program(test::Pty& pty, const std::string& name,
                       const std::vector<std::string>& args, const std::string& folder,
                       const std::string& term = "xterm-256color", bool input_redirected = false) {
    test::TempDir side;  // standard error goes here, out of the contest folder
    const std::string program = built_program(name);
    const std::string errors = side.file("stderr");
    test::ChildRun child = test::run_on_pty(pty, [&] {
        ::setenv("TERM", term.c_str(), 1);
        ::setenv("VT_SOUND", "off", 1);
        ::setenv("VT_PRINTER", "none", 1);
        if (::chdir(folder.c_str()) != 0) return 97;
        int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || ::dup2(err, 2) < 0) return 98;
        if (input_redirected) ::dup2(::open("/dev/null", O_RDONLY), 0);
        std::vector<char*> argv{const_cast<char*>(name.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        return 99;
    });
    ProgramRun run;
    run.status = WIFEXITED(child.status) ? WEXITSTATUS(child.status) : 128 + WTERMSIG(child.status);
    for (char c : child.output)
        if (c != '\r') run.terminal += c;  // the terminal's own CR before each LF
    run.errors = side.read("stderr");
    return run;
}

bool has(const std::string& text, std::string_view what) {
    return text.find(what) != std::string::npos;
}

TEST(ProgramStart, HelpAndVersionAnswerAndEndWithoutTouchingTerminalOrFolder) {
    for (const char* name : programs) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(built_program(name))) << built_program(name);
        const std::string prog = name;
        for (bool redirected : {false, true}) {
            SCOPED_TRACE(redirected ? "input not a terminal" : "on a terminal");
            test::TempDir folder;
            test::Pty pty;
            const termios before = pty.mode();

            for (const char* ask : {"--help", "-h"}) {
                ProgramRun help =
                    run_program(pty, name, {ask}, folder.path(), "xterm-256color", redirected);
                EXPECT_EQ(help.status, 0);
                EXPECT_EQ(help.terminal.rfind("Usage: " + prog + " [-h | --help | --version]\n", 0),
                          0u)
                    << help.terminal;
                for (const char* word :
                     {"current directory", "VT_PRINTER", "VT_SOUND", "TERM", "LANG", "Exit status"})
                    EXPECT_TRUE(has(help.terminal, word)) << word;
                // Only the logger shows the operator's guide and takes part in a club.
                const bool logger = prog != "SORT-VT";
                EXPECT_EQ(has(help.terminal, "PAGER"), logger);
                EXPECT_EQ(has(help.terminal, "VT_MACHINE_ID"), logger);
                EXPECT_FALSE(has(help.terminal, "\x1b"));  // plain text: no screen was set up
                EXPECT_EQ(help.errors, "");
                std::istringstream lines(help.terminal);
                for (std::string line; std::getline(lines, line);)
                    EXPECT_LE(line.size(), 80u) << line;  // the programs' own width
            }

            ProgramRun version =
                run_program(pty, name, {"--version"}, folder.path(), "xterm-256color", redirected);
            EXPECT_EQ(version.status, 0);
            EXPECT_EQ(version.terminal, prog + " " + VT_VERSION + "\n");
            EXPECT_EQ(version.errors, "");

            EXPECT_TRUE(fs::is_empty(folder.path()));
            EXPECT_TRUE(test::same_mode(pty.mode(), before));
        }
    }
    EXPECT_EQ(std::string(VT_VERSION).find_first_not_of("0123456789."), std::string::npos);
}

TEST(ProgramStart, AnyOtherArgumentIsRefusedWithAPointerToHelp) {
    const std::vector<std::vector<std::string>> refused = {
        {"-x"}, {"help"}, {"--Help"}, {""}, {"--help", "40-SSB"}, {"--version", "-v"}};
    for (const char* name : programs) {
        const std::string prog = name;
        for (const auto& args : refused) {
            SCOPED_TRACE(prog + " " + args.back());
            test::TempDir folder;
            test::Pty pty;
            const termios before = pty.mode();
            ProgramRun run = run_program(pty, name, args, folder.path());
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.terminal, "");
            const std::string wrong = args.size() > 1 ? args[1] : args[0];
            EXPECT_EQ(run.errors, prog + ": unknown argument '" + wrong + "'\nTry '" + prog +
                                      " --help' for more information.\n");
            EXPECT_TRUE(fs::is_empty(folder.path()));
            EXPECT_TRUE(test::same_mode(pty.mode(), before));
        }
    }
}

// A terminal that cannot move its cursor is refused as an unknown one is: told on standard
// error, exit status 1, not a byte sent to the terminal, nothing written to the folder.
TEST(ProgramStart, TerminalsThatCannotShowTheScreenAreRefusedUntouched) {
    struct Case {
        std::string term;
        std::string told;
    };
    const std::vector<Case> cases = {
        {"dumb", "cannot drive a terminal of type \"dumb\": it cannot move its cursor (see TERM)"},
        {"no-such-terminal", "cannot drive a terminal of type \"no-such-terminal\" (see TERM)"},
    };
    for (const char* name : programs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + " TERM=" + c.term);
            test::TempDir folder;
            test::Pty pty;
            const termios before = pty.mode();
            ProgramRun run = run_program(pty, name, {}, folder.path(), c.term);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.errors, std::string(name) + ": " + c.told + "\n");
            EXPECT_EQ(run.terminal, "");
            EXPECT_TRUE(fs::is_empty(folder.path()));
            EXPECT_TRUE(test::same_mode(pty.mode(), before));
        }
    }
}

}  // namespace
}  // namespace vt
