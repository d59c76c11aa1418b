// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/real_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "tests/support/fake_machine.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

void make_file(const std::string& path, bool executable) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("#!/bin/sh\n", f);
    std::fclose(f);
    ::chmod(path.c_str(), executable ? 0755 : 0644);
}

// Sets an environment variable for the length of a test.
struct EnvVar {
    EnvVar(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvVar() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

TEST(RealPrograms, SearchFoldersNeverReachIntoTheContestFolder) {
    test::TempDir contest;
    std::string c = contest.path();
    std::string path = "::.:bin:" + c + ":/usr/local/bin:" + c + "/:./sub:/usr/bin:";
    EXPECT_EQ(program_folders("/opt/vt", path, c),
              (std::vector<std::string>{"/opt/vt", "/usr/local/bin", "/usr/bin"}));
}

TEST(RealPrograms, FindsTheProgramWithoutRegardToCase) {
    test::TempDir a, b, c;
    make_file(a.file("SORT-VT"), false);  // not executable: passed over
    make_file(b.file("Sort-Vt"), true);
    make_file(b.file("sort-vt.txt"), true);
    make_file(c.file("sort-vt"), true);
    EXPECT_EQ(find_program("sort-vt", {a.path(), b.path(), c.path()}), b.file("Sort-Vt"));
    make_file(b.file("sort-vt"), true);  // an exact match goes first
    EXPECT_EQ(find_program("sort-vt", {b.path()}), b.file("sort-vt"));
    EXPECT_EQ(find_program("DISPLAY", {a.path(), b.path()}), std::nullopt);
    EXPECT_EQ(find_program("../sort-vt", {b.path() + "/x"}), std::nullopt);
    fs::create_directory(a.file("vt-mono"));  // a folder is not a program
    EXPECT_EQ(find_program("VT-MONO", {a.path()}), std::nullopt);
}

TEST(RealPrograms, LocateSkipsTheCurrentFolderOnPath) {
    test::TempDir contest;
    make_file(contest.file("sort-vt"), true);
    auto old_cwd = fs::current_path();
    fs::current_path(contest.path());
    EnvVar path("PATH", ".:" + contest.path());
    RealPrograms programs;
    EXPECT_EQ(programs.locate("sort-vt"), std::nullopt);
    fs::current_path(old_cwd);
}

TEST(PrintableText, PcCharacterSetControlsAndLineEnds) {
    struct Case {
        std::string in;
        bool utf8_terminal;
        std::string out;
    };
    const Case cases[] = {
        {"one\r\ntwo\n", true, "one\ntwo\n"},
        {"\xc9\xcd\xbb \xb1", true, "\u2554\u2550\u2557 \u2592"},
        {"x\x1b[2Jy\x07", true, "x\u2190[2Jy\u2022"},    // escapes shown, never obeyed
        {"caf\xc3\xa9\ttab", true, "caf\xc3\xa9\ttab"},  // UTF-8 stays as it is
        {"a\xc2\x9b"
         "2Jb",
         true, "a?2Jb"},  // C1 control taken out
        {"\xc9\xcd\xbb", false, "+=+"},
    };
    for (const auto& c : cases) EXPECT_EQ(printable_text(c.in, c.utf8_terminal), c.out) << c.in;
}

struct PagerRun {
    std::string output;
};

PagerRun page(const std::string& text, const std::string& keys) {
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::write(in[1], keys.data(), keys.size()), ssize_t(keys.size()));
    ::close(in[1]);  // after the keys, the terminal is gone
    page_text(text, in[0], out[1], 24);
    ::close(out[1]);
    PagerRun r;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) r.output.append(buf, n);
    ::close(in[0]);
    ::close(out[0]);
    return r;
}

TEST(Pager, ScreensOfTwentyFourLinesAndQuit) {
    std::string text;
    for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\r\n";
    auto all = page(text, "x");
    EXPECT_NE(all.output.find("line 24\r\n-- More --"), std::string::npos);
    EXPECT_NE(all.output.find("line 30\r\n-- End --"), std::string::npos);

    auto quit = page(text, "q");
    EXPECT_NE(quit.output.find("line 24"), std::string::npos);
    EXPECT_EQ(quit.output.find("line 25"), std::string::npos);

    auto wide = page(std::string(100, 'w') + "\n", "");
    EXPECT_NE(wide.output.find(std::string(80, 'w') + "\r\n" + std::string(20, 'w') + "\r\n"),
              std::string::npos);
}

TEST(RealPrograms, ShowTextFileRunsThePagerOnAUtf8Copy) {
    std::setlocale(LC_ALL, "C.UTF-8");
    test::TempDir docs, shown, tmp;
    docs.write("Vantrel.DOC", "\xc9\xcd\xbb\r\n");
    EnvVar pager("PAGER", "cp  -t " + shown.path());  // words split at blanks, no shell
    EnvVar tmpdir("TMPDIR", tmp.path());
    int suspended = 0, resumed = 0;
    RealPrograms programs([&] { ++suspended; }, [&] { ++resumed; });
    programs.show_text_file(docs.file("Vantrel.DOC"));
    EXPECT_EQ(suspended, 1);
    EXPECT_EQ(resumed, 1);
    std::vector<fs::path> copies;
    for (auto& e : fs::directory_iterator(shown.path())) copies.push_back(e.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(shown.read(copies[0].filename().string()), "\u2554\u2550\u2557\n");
    EXPECT_TRUE(fs::is_empty(tmp.path()));  // the copy is gone again
}

}  // namespace
}  // namespace vt
