// vt-club without a network: what it refuses before touching Syncthing or a folder, and what
// its status says of a club folder.
#include "club/club_tool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <sstream>

#include "base/version.h"
#include "tests/support/fake_machine.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status;
    std::string out, err;
};
ToolRun run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int s = run_club_tool(args, out, err);
    return {s, out.str(), err.str()};
}

// A Syncthing home with nothing in it: no instance answers there.
struct NoSyncthing {
    test::TempDir home;
    NoSyncthing() {
        ::setenv("VT_SYNCTHING_HOME", home.path().c_str(), 1);
        ::setenv("VT_MACHINE_ID", "laptop-one", 1);
    }
    ~NoSyncthing() {
        ::unsetenv("VT_SYNCTHING_HOME");
        ::unsetenv("VT_MACHINE_ID");
    }
};

TEST(ClubTool, RefusesWhatItCannotDoAndChangesNothing) {
    NoSyncthing env;
    test::TempDir club;
    club.write("CLUB.DAT", "\"Hilltop ARC\"\r\n");
    fs::create_directory(club.file("STN2"));
    club.write("STN2/STATION.DAT", "\"STN2\"\r\n\"laptop-two\"\r\n");
    test::TempDir plain;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string told;
    };
    const std::vector<Case> cases = {
        {{}, 2, "a command is needed"},
        {{"frob"}, 2, "unknown command frob"},
        {{"init"}, 1, "init needs the club folder"},
        {{"init", club.path(), "--station", "STN 1"}, 1, "--station needs a name"},
        {{"init", club.path(), "--station", "STN2"},
         1,
         "station STN2 belongs to laptop laptop-two; pick another --station name, or give "
         "--take-over"},
        {{"join", plain.path(), "ABC"}, 1, "is no club folder (no CLUB.DAT)"},
        {{"status", plain.path()}, 1, "is no club folder (no CLUB.DAT)"},
        {{"init", club.path(), "--station", "S\x1b]0;x"}, 1, "--station needs a name"},
    };
    for (const auto& c : cases) {
        ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(club.file("STN1")));
    EXPECT_EQ(club.read("STN2/STATION.DAT"), "\"STN2\"\r\n\"laptop-two\"\r\n");
    EXPECT_TRUE(fs::is_empty(plain.path()));

    ToolRun v = run({"--version"});
    EXPECT_EQ(v.out, std::string("vt-club ") + version + "\n");
    EXPECT_NE(run({"--help"}).out.find("init DIR --station NAME"), std::string::npos);
}

TEST(ClubTool, StatusTellsEachStationItsCountsTheTotalAndAClockThatDisagrees) {
    NoSyncthing env;
    test::TempDir club;
    club.write("CLUB.DAT", "\"Hilltop ARC\"\r\n\"vt-fd\"\r\n");
    for (const char* s : {"STN1", "STN2", "GOTA", ".stversions"})
        fs::create_directory(club.file(s));
    club.write("STN1/STATION.DAT", "\"STN1\"\r\n\"laptop-one\"\r\n");
    club.write("STN2/STATION.DAT", "\"STN2\"\r\n\"laptop-two\"\r\n\"DEVICE\"\r\n");
    auto stamp_ago = [](int seconds) {
        std::time_t t = std::time(nullptr) - seconds;
        std::tm tm{};
        ::gmtime_r(&t, &tm);
        char text[8];
        std::snprintf(text, sizeof text, "%02d:%02d", tm.tm_hour, tm.tm_min);
        return std::string(text);
    };
    const std::string now = stamp_ago(0), stamp = stamp_ago(600);
    club.write("STN1/40-SSB.BND",
               test::record("QQ1AA", "2A-ON", now) + test::record("QQ1AB", "2A-ON", now));
    club.write("STN2/20-CW.BND", test::record("QQ2AB", "1A-NH", now));
    // STN2's newest contact carries a time ten minutes from when it arrived here.
    club.write("STN2/40-SSB.BND", test::record("QQ2AA", "1A-NH", stamp));
    const std::time_t before = std::time(nullptr) - 60;
    const struct timespec older[2] = {{before, 0}, {before, 0}};
    ::utimensat(AT_FDCWD, club.file("STN2/20-CW.BND").c_str(), older, 0);
    club.write("STN2/6.BND", "");
    ToolRun r = run({"status", club.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string& o = r.out;
    EXPECT_NE(o.find("Club Hilltop ARC in "), std::string::npos) << o;
    EXPECT_NE(o.find("syncthing is not running here"), std::string::npos) << o;
    EXPECT_NE(o.find("\nSTN1: this laptop\n  40-SSB    2\n"), std::string::npos) << o;
    EXPECT_NE(
        o.find("\nSTN2: laptop laptop-two, connection unknown\n  20-CW     1\n  40-SSB    1\n"),
        std::string::npos)
        << o;
    EXPECT_NE(o.find("\nGOTA: not claimed yet\n  no contacts yet\n"), std::string::npos) << o;
    EXPECT_EQ(o.find(".stversions"), std::string::npos) << o;
    EXPECT_NE(o.find("Club total 4 contacts: 20-CW 1 40-SSB 3\n"), std::string::npos) << o;
    EXPECT_NE(o.find("warning: STN2's newest contact is stamped " + std::string(stamp)),
              std::string::npos)
        << o;
    EXPECT_NE(o.find("differ by about 10 minutes"), std::string::npos) << o;
    EXPECT_EQ(o.find("warning: STN1"), std::string::npos) << o;
}

}  // namespace
}  // namespace vt
