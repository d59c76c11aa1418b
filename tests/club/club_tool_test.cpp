// SPDX-License-Identifier: GPL-3.0-or-later
// vt-club without a network: what it refuses before touching Syncthing or a folder, and what
// its status says of a club folder.
#include "club/club_tool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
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
    fs::create_directory(club.file("STN3"));
    club.write("STN3/20-CW.BND", test::record("QQ3AA", "1A-NH", "12:00"));
    test::TempDir plain;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string told;
    };
    const std::string id = "AAAAAAA-BBBBBBB-CCCCCCC-DDDDDDD-EEEEEEE-FFFFFFF-GGGGGGG-HHHHHHH";
    // A wrong command line is status 2, told before any folder is looked at; what cannot be
    // done as asked is status 1.
    const std::vector<Case> cases = {
        {{}, 2, "a command is needed"},
        {{"frob"}, 2, "unknown command frob"},
        {{"init"}, 2, "init needs the club folder"},
        {{"init", club.path(), "--bogus"}, 2, "unknown option --bogus"},
        {{"init", club.path(), "--club"}, 2, "--club needs a value"},
        {{"init", club.path(), "--station", "STN 1"}, 2, "--station needs a name"},
        {{"init", club.path(), "--station", "STN2"},
         1,
         "station STN2 belongs to laptop laptop-two; pick another --station name, or give "
         "--take-over"},
        {{"join", plain.path()}, 2, "join needs the club folder and device IDs"},
        {{"join", plain.path(), id}, 1, "is no club folder (no CLUB.DAT)"},
        // Every ID is checked before anything is shared with the first.
        {{"join", plain.path(), id, "ABC"}, 2, "ABC is no device ID"},
        {{"join", plain.path(), id + "@10.0.0.2:22000"}, 2, "10.0.0.2:22000 is no address"},
        {{"status"}, 2, "status needs the club folder"},
        {{"status", plain.path()}, 1, "is no club folder (no CLUB.DAT)"},
        // A station's folder for its club's: pointed to the club, never to init.
        {{"status", club.file("STN2")}, 1, "STN2 is a station of the club folder " + club.path()},
        {{"join", club.file("STN2"), id}, 1, "STN2 is a station of the club folder "},
        {{"init", club.file("STN2")}, 1, "STN2 is a station of the club folder "},
        {{"init", club.file("STN3"), "--station", "A"}, 1, "STN3 is a station of the club folder "},
        {{"start", plain.path()}, 2, "start takes no folder"},
        {{"stop", plain.path()}, 2, "stop takes no folder"},
        {{"init", club.path(), "--station", "S\x1b]0;x"}, 2, "--station needs a name"},
        {{"init", club.path(), "--take-over"}, 2, "--station needs a name"},
        {{"init", club.path(), "--station="}, 2, "--station needs a name"},
        // A name every laptop shows: nothing in it may act on a terminal, nor be echoed raw.
        {{"init", club.path(), "--station", "STN1", "--club", "Hill\x1b[2Jtop"},
         2,
         "--club: the name Hill\\x1b[2Jtop holds a control character"},
        {{"init", club.path(), "--station", "STN1", "--club", "a\"b"}, 2, "holds a control"},
        // Band files of a station whose STATION.DAT has not arrived: its name is taken.
        {{"init", club.path(), "--station", "STN3"}, 1, "station STN3 is in the club already"},
        {{"init", club.path(), "--station", "stn2"}, 1, "station STN2 is in the club already"},
    };
    for (const auto& c : cases) {
        ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
        const bool told_help =
            r.err.find("\nTry 'vt-club --help' for more information.\n") != std::string::npos;
        EXPECT_EQ(told_help, c.status == 2) << r.err;
    }
    EXPECT_FALSE(fs::exists(club.file("STN1")));
    EXPECT_FALSE(fs::exists(club.file("stn2")));
    EXPECT_EQ(club.read("CLUB.DAT"), "\"Hilltop ARC\"\r\n");
    EXPECT_EQ(club.read("STN2/STATION.DAT"), "\"STN2\"\r\n\"laptop-two\"\r\n");
    EXPECT_FALSE(club.exists("STN3/STATION.DAT"));
    EXPECT_FALSE(club.exists("STN2/CLUB.DAT"));
    EXPECT_FALSE(club.exists("STN3/CLUB.DAT"));
    EXPECT_FALSE(club.exists("STN3/A"));
    EXPECT_TRUE(fs::is_empty(plain.path()));

    ToolRun v = run({"--version"});
    EXPECT_EQ(v.out, std::string("vt-club ") + version + "\n");
    // Help after a command is help, not a folder of that name.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"status", "--help"}, {"init", "-h"}, {"join", club.path(), "--help"}}) {
        ToolRun h = run(args);
        EXPECT_EQ(h.status, 0) << args[0];
        EXPECT_NE(h.out.find("init DIR [--station NAME]"), std::string::npos) << args[0];
    }
    EXPECT_FALSE(fs::exists("--help"));
}

// The built vt-club (build/vt-club, beside the tests' folder) with `args`: its status, its
// standard output and its standard error.
ToolRun run_built(const std::vector<std::string>& args) {
    const std::string program =
        (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "vt-club").string();
    test::TempDir side;
    const std::string out = side.file("out"), err = side.file("err");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(98);
        std::vector<char*> argv{const_cast<char*>("vt-club")};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(99);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), side.read("out"),
            side.read("err")};
}

// Every help the program has, asked either way, fits the 80 columns the programs need; a wrong
// command line of each command says where its help is.
TEST(ClubTool, EveryHelpFitsEightyColumnsAndEveryUsageErrorPointsToIt) {
    struct Command {
        std::vector<std::string> before;  // the command, if any
        std::string usage;                // how its help begins
        std::vector<std::string> wrong;   // a wrong command line of it
    };
    const std::vector<Command> commands = {
        {{}, "Usage: vt-club COMMAND ...\n", {"frob"}},
        {{"init"}, "Usage: vt-club COMMAND ...\n", {"init", "--frob"}},
        {{"join", "DIR"}, "Usage: vt-club COMMAND ...\n", {"join", "DIR"}},
        {{"status"}, "Usage: vt-club COMMAND ...\n", {"status"}},
        {{"start"}, "Usage: vt-club COMMAND ...\n", {"start", "DIR"}},
        {{"stop"}, "Usage: vt-club COMMAND ...\n", {"stop", "DIR"}},
        {{"board"}, "Usage: vt-club board DIR [--listen ADDRESS:PORT]\n", {"board", "--frob"}},
        {{"wsjtx"}, "Usage: vt-club wsjtx DIR [--listen ADDRESS:PORT]\n", {"wsjtx"}},
    };
    for (const auto& c : commands) {
        const std::string name = c.before.empty() ? "vt-club" : c.before[0];
        SCOPED_TRACE(name);
        for (const char* ask : {"--help", "-h"}) {
            std::vector<std::string> args = c.before;
            args.emplace_back(ask);
            const ToolRun h = run_built(args);
            EXPECT_EQ(h.status, 0) << ask;
            EXPECT_EQ(h.err, "") << ask;
            EXPECT_EQ(h.out.rfind(c.usage, 0), 0u) << h.out;
            std::istringstream lines(h.out);
            for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
        }
        const ToolRun w = run_built(c.wrong);
        EXPECT_EQ(w.status, 2) << w.err;
        const std::string help = c.usage.find("COMMAND") != std::string::npos
                                     ? "vt-club --help"
                                     : "vt-club " + name + " --help";
        EXPECT_NE(w.err.find("\nTry '" + help + "' for more information.\n"), std::string::npos)
            << w.err;
        EXPECT_EQ(w.out, "");
    }
}

// CLUB.DAT is this laptop's own but may be anything: it is told as what it is, and a FIFO or a
// device is never opened (status would wait on it for ever) nor a huge file read.
TEST(ClubTool, StatusTellsAClubFileThatIsNoFileAsWhatItIs) {
    NoSyncthing env;
    struct Case {
        std::string name;
        std::function<void(const std::string&)> make;
        std::string told;
    };
    const std::vector<Case> cases = {
        {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
         "CLUB.DAT is a FIFO, not a file: it is not read"},
        {"link", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
         "CLUB.DAT is a symbolic link to /dev/zero, not a file"},
        {"sparse 10 GB",
         [](const std::string& p) {
             const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0644);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::ftruncate(fd, 10'000'000'000LL), 0);
             ::close(fd);
         },
         "CLUB.DAT is 10000000000 bytes, far more than a CLUB.DAT holds: it is not read"},
    };
    for (const auto& c : cases) {
        test::TempDir club;
        c.make(club.file("CLUB.DAT"));
        ToolRun r = run({"status", club.path()});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.told), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.find("no CLUB.DAT"), std::string::npos) << c.name;
    }
}

TEST(ClubTool, StatusTellsEachStationItsCountsTheTotalAndAClockThatDisagrees) {
    NoSyncthing env;
    test::TempDir club;
    club.write("CLUB.DAT", "\"Hilltop ARC\"\r\n\"vt-fd\"\r\n");
    for (const char* s : {"STN1", "STN2", "GOTA", "EMPTY", ".stversions"})
        fs::create_directory(club.file(s));
    club.write("STN1/STATION.DAT", "\"STN1\"\r\n\"laptop-one\"\r\n");
    // The longer form: the laptop's device and host name after its identity.
    club.write("STN2/STATION.DAT",
               "\"STN2\"\r\n\"laptop-two-0123456789\"\r\n\"DEVICE\"\r\n\"fd-laptop-2\"\r\n");
    auto stamp_ago = [](int seconds) {
        std::time_t t = std::time(nullptr) - seconds;
        std::tm tm{};
        ::gmtime_r(&t, &tm);
        char text[8];
        std::snprintf(text, sizeof text, "%02d:%02d", tm.tm_hour, tm.tm_min);
        return std::string(text);
    };
    const std::string now = stamp_ago(0), stamp = stamp_ago(600);
    // A station whose STATION.DAT has not arrived yet counts once a band file of it has.
    club.write("GOTA/20-CW.BND", test::record("QQ9GO", "1A-NH", now));
    club.write(".stversions/20-CW.BND", test::record("QQ9ZZ", "1A-NH", now));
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
    EXPECT_NE(o.find("\nSTN2: laptop fd-laptop-2 (laptop-two-0)\n  20-CW     1\n  40-SSB    1\n"),
              std::string::npos)
        << o;
    EXPECT_NE(o.find("\nGOTA: not claimed yet (its STATION.DAT has not arrived)\n  20-CW     1\n"),
              std::string::npos)
        << o;
    EXPECT_EQ(o.find("EMPTY"), std::string::npos) << o;
    EXPECT_EQ(o.find(".stversions"), std::string::npos) << o;
    EXPECT_NE(o.find("Club total 5 contacts: 20-CW 2 40-SSB 3\n"), std::string::npos) << o;
    EXPECT_NE(o.find("warning: STN2's newest contact is stamped " + std::string(stamp)),
              std::string::npos)
        << o;
    EXPECT_NE(o.find("differ by about 10 minutes"), std::string::npos) << o;
    EXPECT_EQ(o.find("warning: STN1"), std::string::npos) << o;
}

// Replicas come from other laptops and may be anything: names and items with control
// characters are shown escaped, a band file far over the cap is named and not read, a FIFO
// where STATION.DAT should be is not waited on, and the counts are the whole records.
TEST(ClubTool, StatusShowsHostileReplicasSafelyAndWithinBounds) {
    NoSyncthing env;
    test::TempDir club;
    club.write("CLUB.DAT", "\"Hill\x1b]0;PWN\atop\"\r\n");
    const std::string evil = "EV\x1b]0;PWN\aIL";
    fs::create_directory(club.file(evil));
    club.write(evil + "/STATION.DAT",
               "\"EVIL\"\r\n\"laptop-\x1b[2J\"\r\n\"D\"\r\n\"h\x9bost\"\r\n");
    club.write(evil + "/20-CW.BND", test::record("QQ1\x1b[2J", "1A-NH", "12:00"));
    // 1.1 TB, sparse: read, it would take the memory of the laptop.
    const int fd = ::open(club.file(evil + "/40-SSB.BND").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 1'100'000'000'000LL), 0);
    ::close(fd);
    fs::create_directory(club.file("STN3"));
    ASSERT_EQ(::mkfifo(club.file("STN3/STATION.DAT").c_str(), 0644), 0);
    std::string many;
    for (int i = 0; i < 9999; ++i) many += test::record("QQ" + std::to_string(i), "1A-NH", "12:00");
    club.write("STN3/20-CW.BND", many);
    ToolRun r = run({"status", club.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& o = r.out;
    for (char c : {'\x1b', '\a', '\x9b'}) EXPECT_EQ(o.find(c), std::string::npos) << o;
    EXPECT_NE(o.find("Club Hill\\x1b]0;PWN\\x07top in"), std::string::npos) << o;
    EXPECT_NE(o.find("\nEV\\x1b]0;PWN\\x07IL: laptop h\\x9bost (laptop-\\x1b[2J)\n"),
              std::string::npos)
        << o;
    EXPECT_NE(o.find("  40-SSB    not read: 1100000000000 bytes, more than a band file of 9999 "
                     "contacts\n"),
              std::string::npos)
        << o;
    EXPECT_NE(o.find("\nSTN3: STATION.DAT is a FIFO: not read\n  20-CW     9999\n"),
              std::string::npos)
        << o;
    EXPECT_NE(o.find("Club total 10000 contacts: 20-CW 10000\n"), std::string::npos) << o;
    EXPECT_NE(o.find("warning: EV\\x1b]0;PWN\\x07IL/40-SSB.BND is too large to be a band "
                     "file: not read, not counted"),
              std::string::npos)
        << o;
}

// The log keeper reads the counts as sentences: one contact is "1 contact", not "1 contacts".
TEST(ClubTool, StatusSaysOneContactInTheSingular) {
    NoSyncthing env;
    test::TempDir club;
    club.write("CLUB.DAT", "\"Hilltop ARC\"\r\n");
    fs::create_directory(club.file("STN2"));
    club.write("STN2/STATION.DAT", "\"STN2\"\r\n\"laptop-two\"\r\n");
    club.write("STN2/20-CW.BND", test::record("QQ1AAA", "2A-ON", "14:00"));
    club.write("STN2/20-CW.sync-conflict-20270626-141503-ABCDEF7.BND",
               test::record("QQ1AAA", "2A-ON", "14:00"));
    ToolRun r = run({"status", club.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& o = r.out;
    EXPECT_NE(o.find("STN2/20-CW.BND, 1 contact, 0 of them not in 20-CW.BND\n"), std::string::npos)
        << o;
    EXPECT_NE(o.find(" min ago), 1 contact\n"), std::string::npos) << o;
    EXPECT_NE(o.find("Club total 1 contact: 20-CW 1\n"), std::string::npos) << o;
    EXPECT_EQ(o.find("1 contacts"), std::string::npos) << o;
}

// Two laptops wrote one file: the conflict copies come first, each named for what it is, a
// band file's copy not counted, and its contacts that the station's own file lacks listed.
TEST(ClubTool, StatusShowsConflictCopiesFirstAndTheirContactsNotInTheStationsFile) {
    NoSyncthing env;
    test::TempDir club;
    club.write("CLUB.DAT", "\"Hilltop ARC\"\r\n");
    fs::create_directory(club.file("STN2"));
    club.write("STN2/STATION.DAT", "\"STN2\"\r\n\"laptop-two\"\r\n");
    club.write("STN2/STATION.sync-conflict-20270626-141503-ABCDEF7.DAT",
               "\"STN2\"\r\n\"laptop-new\"\r\n");
    const std::string both =
        test::record("QQ1AAA", "2A-ON", "14:00") + test::record("QQ2BBB", "1A-NH", "14:01");
    club.write("STN2/20-CW.BND", both + test::record("QQ4DDD", "3A-CT", "14:03"));
    club.write("STN2/20-CW.sync-conflict-20270626-141503-ABCDEF7.BND",
               both + test::record("FORK5", "2A-ON", "14:02"));
    ToolRun r = run({"status", club.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& o = r.out;
    const size_t conflicts = o.find(
        "\nConflict copies: two laptops wrote the same file; nothing of them is counted\n"
        "  STN2/20-CW.sync-conflict-20270626-141503-ABCDEF7.BND: a conflict copy of "
        "STN2/20-CW.BND, 3 contacts, 1 of them not in 20-CW.BND (for the log keeper to decide "
        "on):\n"
        "    FORK5    2A-ON     14:02\n"
        "  STN2/STATION.sync-conflict-20270626-141503-ABCDEF7.DAT: a conflict copy of "
        "STN2/STATION.DAT: two laptops claimed STN2; only one may log there\n");
    EXPECT_NE(conflicts, std::string::npos) << o;
    EXPECT_LT(conflicts, o.find("\nSTN2: "));
    EXPECT_NE(o.find("\nSTN2: laptop laptop-two\n  20-CW     3\n"), std::string::npos) << o;
    EXPECT_NE(o.find("Club total 3 contacts: 20-CW 3\n"), std::string::npos) << o;
}

}  // namespace
}  // namespace vt
