// SPDX-License-Identifier: GPL-3.0-or-later
// What the export does with the files and folders it meets: the reason for one it cannot read,
// a name that would act on the terminal, a band file no logger wrote, an output that is a
// pipe or a device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "export/contest_log.h"
#include "export/shown_text.h"
#include "tests/export/run_export.h"
#include "tests/support/fake_machine.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::record;
using test::Result;
using test::run;
using test::TempDir;

// The position of each argument matters: EveryFailureToReadSaysWhy overwrites element 2, the value
// after -d, to name another path. Keep that index in step if an argument is added in front.
std::vector<std::string> summary_to(const TempDir& contest, const std::string& output) {
    return {"summary", "-d", contest.path(), "-o", output};
}

// Each case starts from a folder with one good band file, lets `make` spoil it, and runs a
// summary. The status separates the two kinds of fault: one lost band file still gives an export,
// marked exit_incomplete, while an unreadable folder gives exit_failed.
TEST(Reasons, EveryFailureToReadSaysWhy) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture and must reach
        // everything through the folder they are given.
        void (*make)(const TempDir& contest);
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"a band file whose reading fails",
         [](const TempDir& c) {
             // Reading a process's own memory at offset 0 fails with EIO whoever reads it.
             fs::create_symlink("/proc/self/mem", c.file("15-CW.BND"));
         },
         exit_incomplete, "warning: 15-CW.BND cannot be read (Input/output error); its contacts"},
        {"a band file that is a link to itself",
         [](const TempDir& c) { fs::create_symlink("40-CW.BND", c.file("40-CW.BND")); },
         exit_incomplete,
         "warning: 40-CW.BND cannot be read (Too many levels of symbolic links); its contacts"},
        {"a folder that is a file",
         [](const TempDir& c) { fs::rename(c.file("20-CW.BND"), c.file("x")); }, exit_failed,
         "cannot read the folder "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New folders for every case, so that a broken link made by one is not met by the next.
        TempDir contest, out;
        contest.write("20-CW.BND", record("QQ1AB", "3A-NH", "18:10"));
        c.make(contest);
        auto args = summary_to(contest, out.file("sum"));
        // The third case has renamed its band file to x. Passing that path as the folder makes -d
        // name a regular file.
        if (c.status == exit_failed) args[2] = contest.file("x");
        Result r = run(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(r.warned(c.said)) << r.err;
        if (c.status == exit_failed) {
            EXPECT_TRUE(r.warned("/x: Not a directory")) << r.err;
        }
    }
    // A missing folder needs nothing prepared, so it stands outside the table.
    Result r = run({"summary", "-d", "/nowhere/at/all"});
    EXPECT_TRUE(r.warned("cannot read the folder /nowhere/at/all: No such file or directory"))
        << r.err;
}

// A folder that can be listed but not searched holds names none of which opens: that is a
// folder that cannot be read, not one without band files.
TEST(Reasons, FolderThatCannotBeSearched) {
    // Permission bits do not hold root back, so the run would succeed and the test would fail for
    // no fault of the export.
    if (::geteuid() == 0) GTEST_SKIP() << "root searches every folder";
    TempDir contest;
    contest.write("20-CW.BND", record("QQ1AB", "3A-NH", "18:10"));
    // Mode 0600 on a folder grants listing without search: 20-CW.BND shows up by name, but opening
    // it fails with EACCES.
    ASSERT_EQ(::chmod(contest.path().c_str(), 0600), 0);
    // The mode is put back straight after the run, before anything is checked, because entries
    // cannot be removed from a folder without search permission.
    Result r = run({"summary", "-d", contest.path()});
    ::chmod(contest.path().c_str(), 0700);
    EXPECT_EQ(r.status, exit_failed);
    EXPECT_TRUE(r.warned("cannot read the folder " + contest.path() + ": Permission denied"))
        << r.err;
    // Saying "no band files" would send the user looking for a lost log when the permissions are
    // at fault.
    EXPECT_FALSE(r.warned("no band files")) << r.err;
}

// Each row pairs raw bytes with the text to be shown. Bytes that do not form valid UTF-8, such as
// the overlong c0 af or the surrogate ed a0 80, are escaped one by one. Some literals are split
// before "2J" because a hex escape takes in every hex digit that follows: \x9b2 would be read as
// one number too big for a char.
TEST(ShownNames, ControlCharactersAreEscaped) {
    const std::pair<std::string, std::string> rows[] = {
        {"40-SSB.BND", "40-SSB.BND"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"a\x1b[2Jb\r\n\t\x7f", "a\\x1b[2Jb\\x0d\\x0a\\x09\\x7f"},
        {"K\xc3\xb6ln \xe2\x82\xac", "K\xc3\xb6ln \xe2\x82\xac"},  // printable UTF-8 stays
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},  // the C1 CSI
        {"\x9b"
         "2J \xff \xc0\xaf \xed\xa0\x80",
         "\\x9b2J \\xff \\xc0\\xaf \\xed\\xa0\\x80"},
        {"a\\x1b", "a\\\\x1b"},  // a backslash of its own cannot pass for an escape
        {"\xc3", "\\xc3"},       // cut off
    };
    // The failure message prints `want`, not `raw`, so a failing row does not send its control
    // bytes to the terminal of whoever runs the tests.
    for (const auto& [raw, want] : rows) EXPECT_EQ(shown(raw), want) << want;
    // shown_ascii goes further than shown: the two bytes of the o-umlaut, which shown leaves
    // alone, are escaped here as well.
    EXPECT_EQ(shown_ascii("K\xc3\xb6ln\x1b"), "K\\xc3\\xb6ln\\x1b");
}

// Newline is let through because it ends ordinary lines; a carriage return or tab counts as a
// control character. The loop variable must be unsigned: where char is signed, UTF-8 bytes from
// 0x80 up would be negative, fall below 32 and be reported.
bool has_control_character(const std::string& text) {
    for (unsigned char c : text)
        if ((c < 32 && c != '\n') || c == 127) return true;
    return false;
}

// Two halves. First, three exports that succeed, with the escape sequence in a folder's name and
// in the output's name; messages and written files are both checked. Then runs that fail, each
// with the sequence in another place, where only the messages matter.
TEST(ShownNames, NoNameOrValueReachesTheTerminalOrAHeaderRaw) {
    TempDir parent, out;
    // Sets the window title, then clears the screen. It holds no slash, so it can be part of a
    // file name.
    const std::string evil = "\x1b]0;owned\x07\x1b[2J";
    std::string a = parent.file("A" + evil), b = parent.file("B");
    fs::create_directories(a);
    fs::create_directories(b);
    TempDir none;
    std::ofstream(a + "/20-CW.BND") << record("QQ1AB", "3A-NH", "18:10");
    std::ofstream(b + "/20-CW.BND") << record("QQ1AB", "3A-NH", "18:30");
    std::ofstream(b + "/StarTime.DAT") << "garbage\r\n";
    std::vector<std::string> common = {"-d",           a,       "-d",           b,
                                       "--call",       "QQ1FD", "--class",      "3A",
                                       "--section",    "NH",    "--start-date", "2024-06-22",
                                       "--start-time", "18:00"};
    for (const char* command : {"cabrillo", "adif", "summary"}) {
        SCOPED_TRACE(command);
        // A copy, since the command goes in front and -o at the end; `common` must stay unchanged
        // for the next command.
        auto args = common;
        args.insert(args.begin(), command);
        args.insert(args.end(), {"-o", out.file(std::string(command) + evil)});
        Result r = run(args);
        EXPECT_EQ(r.status, exit_complete) << r.err;
        EXPECT_TRUE(r.warned("\\x1b]0;owned\\x07\\x1b[2J")) << r.err;
        EXPECT_FALSE(has_control_character(r.err)) << r.err;
        std::string text = out.read(std::string(command) + evil);
        // The header ends at <EOH> for adif, at the first QSO: for cabrillo and at the first blank
        // line for summary. The comparisons go through std::string because `command` is a char
        // pointer, and == on two pointers would compare addresses.
        std::string header =
            text.substr(0, text.find(command == std::string("adif")       ? "<EOH>"
                                     : command == std::string("cabrillo") ? "QSO:"
                                                                          : "\n\n"));
        if (command != std::string("summary")) {
            // The folders' names are in the note on the dates.
            EXPECT_NE(header.find("\\x1b]0;owned"), std::string::npos) << header;
            // Line ends are blanked first: has_control_character accepts a newline but not a
            // carriage return, so a CR LF header would fail without any stray byte in it.
            for (auto& c : header)
                if (c == '\r' || c == '\n') c = ' ';
        }
        // A summary is checked from start to end, the other two formats only in their header.
        EXPECT_FALSE(has_control_character(command == std::string("summary") ? text : header))
            << text;
    }
    // A band file's name, and the values given on the command line.
    std::ofstream(none.file("6" + evil + ".BND")) << record("QQ2CD", "3A-NH", "18:20");
    // In turn: a band file's name, an unknown option, a stray argument, a value given as its own
    // argument, a value joined by an equals sign, and a folder that does not exist.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"summary", "-d", none.path()},
          {"--bad" + evil},
          {"summary", evil},
          {"cabrillo", "--call", "QQ1FD" + evil, "--class", "3A", "--section", "NH"},
          {"summary", "--category-power=" + evil},
          {"summary", "-d", none.file(evil)}}) {
        Result r = run(args);
        EXPECT_EQ(r.status, exit_failed);
        EXPECT_TRUE(r.warned("\\x1b]0;")) << r.err;
        EXPECT_FALSE(has_control_character(r.err)) << r.err;
    }
}

// The limit is 9999 records of 22 bytes, 219978 bytes. With 21 bytes more the tail is less than a
// record, so the file is read and the tail reported; with 22 more, 220000 bytes, it is refused.
// Refusal costs that band only: 20-CW.BND is still exported.
TEST(OversizedBandFile, RefusedUnreadWithTheOtherBandsExported) {
    const size_t most = static_cast<size_t>(max_contacts) * record_size;
    struct Case {
        const char* name;
        off_t size;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"the most a logger writes, and a cut-off record", off_t(most + 21), exit_complete,
         "40-SSB.BND: the last 21 bytes are not a whole record"},
        {"a byte more", off_t(most + 22), exit_incomplete,
         "warning: 40-SSB.BND holds 220000 bytes, more than the 219978 of the 9999 contacts a "
         "band file can hold"},
        {"a gigabyte, nearly all of it holes", off_t(1) << 30, exit_incomplete,
         "warning: 40-SSB.BND holds 1073741824 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir contest;
        contest.write("20-CW.BND", record("QQ1AB", "3A-NH", "18:10"));
        std::string one = record("QQ2CD", "2A-CT", "18:20");
        std::string head;
        for (size_t n = 0; n < 100; ++n) head += one;
        contest.write("40-SSB.BND", head);
        // Growing a file with truncate adds a hole that reads as zeros, so after the 100 real
        // records even the gigabyte case takes up hardly any disk space.
        ASSERT_EQ(::truncate(contest.file("40-SSB.BND").c_str(), c.size), 0);
        Result r = run({"summary", "-d", contest.path()});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(r.warned(c.said)) << r.err;
        // The newline ending each expected list matters: it proves that nothing follows 20-CW.BND
        // when the large file is refused.
        bool read = c.status == exit_complete;
        EXPECT_NE(
            r.out.find(read ? "Band files: 20-CW.BND 40-SSB.BND\n" : "Band files: 20-CW.BND\n"),
            std::string::npos)
            << r.out.substr(0, 200);
    }
}

// The contacts of a small folder as a summary to `output`.
Result summary(const TempDir& contest, const std::string& output) {
    return run(summary_to(contest, output));
}

// The closing line counts in words the log keeper reads as they stand: "1 contact from 1
// band file", never "1 contacts from 1 band files".
TEST(OutputTarget, ClosingLineCountsContactsAndFilesInTheirNumber) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        const char* said;
    };
    // In the last case the same call on two bands counts as two contacts.
    const Case cases[] = {
        {{{"20-CW.BND", record("QQ1AB", "3A-NH", "18:10")}}, "wrote 1 contact from 1 band file to"},
        {{{"20-CW.BND", record("QQ1AB", "3A-NH", "18:10") + record("QQ1AC", "3A-NH", "18:11")}},
         "wrote 2 contacts from 1 band file to"},
        {{{"20-CW.BND", record("QQ1AB", "3A-NH", "18:10")},
          {"40-SSB.BND", record("QQ1AB", "3A-NH", "18:12")}},
         "wrote 2 contacts from 2 band files to"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        TempDir contest, out;
        for (const auto& [name, bytes] : c.files) contest.write(name, bytes);
        Result r = summary(contest, out.file("sum"));
        EXPECT_EQ(r.status, exit_complete) << r.err;
        EXPECT_TRUE(r.warned(c.said)) << r.err;
    }
}

// Writing a temporary file and renaming it over the target would turn /dev/null into a regular
// file for the whole system. The test looks for both traces of that: a changed file type and a
// leftover temporary.
TEST(OutputTarget, DeviceIsWrittenInPlaceNeverReplaced) {
    TempDir contest;
    contest.write("20-CW.BND", record("QQ1AB", "3A-NH", "18:10"));
    Result r = summary(contest, "/dev/null");
    EXPECT_EQ(r.status, exit_complete) << r.err;
    struct stat st {};
    ASSERT_EQ(::lstat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // rfind from position 0 can match only at the very start of a name, so it acts as a prefix
    // test and npos means the prefix is absent.
    for (const auto& e : fs::directory_iterator("/dev"))
        EXPECT_EQ(e.path().filename().string().rfind(".null.", 0), std::string::npos)
            << "a temporary file was left in /dev";
}

TEST(OutputTarget, NamedPipeIsWrittenIntoForItsReader) {
    TempDir contest, out;
    contest.write("20-CW.BND", record("QQ1AB", "3A-NH", "18:10"));
    std::string fifo = out.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got = out.file("got");
    // The reader must exist before the export runs, because a blocking open of a pipe for writing
    // waits until someone opens it for reading.
    pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    // The child keeps to bare system calls and leaves by _exit, so it does not run destructors or
    // flush buffers that belong to the parent's test.
    if (reader == 0) {
        // The child copies what comes through the pipe to a file, until the writer closes it.
        int in = ::open(fifo.c_str(), O_RDONLY);
        int to = ::open(got.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char buf[4096];
        ssize_t n;
        while (in >= 0 && to >= 0 && (n = ::read(in, buf, sizeof buf)) > 0)
            if (::write(to, buf, static_cast<size_t>(n)) != n) break;
        ::_exit(in >= 0 && to >= 0 ? 0 : 1);
    }
    Result r = summary(contest, fifo);
    int status = -1;
    bool ended = false;
    // Polls for at most 500 times 10 ms, about five seconds. If the pipe were never closed, a
    // plain waitpid would hang the test run; instead the child is killed and reaped below.
    for (int i = 0; i < 500 && !ended; ++i) {
        ended = ::waitpid(reader, &status, WNOHANG) == reader;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        ::kill(reader, SIGKILL);
        ::waitpid(reader, &status, 0);
    }
    EXPECT_TRUE(ended) << "the reader never saw the end of the output";
    EXPECT_EQ(r.status, exit_complete) << r.err;
    // The copy is complete only once the child has ended, which is why it is read after the wait.
    EXPECT_NE(out.read("got").find("Total        1       0        0       1"), std::string::npos)
        << out.read("got");
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
}

// Renaming a new file onto the link's own path would leave a regular file there and the old text
// in fd.txt. So the test checks that the link is still a link and that its target holds the new
// summary.
TEST(OutputTarget, LinkToAFileStaysALinkAndTheContestsFilesStaySafe) {
    TempDir contest, out, elsewhere;
    contest.write("20-CW.BND", record("QQ1AB", "3A-NH", "18:10"));
    elsewhere.write("fd.txt", "the earlier export\n");
    fs::create_symlink(elsewhere.file("fd.txt"), out.file("link"));
    Result r = summary(contest, out.file("link"));
    EXPECT_EQ(r.status, exit_complete) << r.err;
    EXPECT_TRUE(fs::is_symlink(out.file("link")));
    EXPECT_NE(elsewhere.read("fd.txt").find("Field Day summary"), std::string::npos);

    // Through a link, a band file is as safe as named directly.
    fs::create_symlink(contest.file("20-CW.BND"), out.file("band"));
    r = summary(contest, out.file("band"));
    EXPECT_EQ(r.status, exit_failed);
    EXPECT_TRUE(r.warned("would replace one of the contest's own files")) << r.err;
    // A refusal that came after the file had been opened for writing could already have emptied
    // it, so the bytes are compared too.
    EXPECT_EQ(contest.read("20-CW.BND"), record("QQ1AB", "3A-NH", "18:10"));
}

}  // namespace
}  // namespace vt
