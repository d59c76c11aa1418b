// A club of stations: each station folder inside the club folder, the other stations' files
// replicas that appear, grow, shrink and vanish while the logger runs.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "logger_fixture.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;

// The fake machine's folder is the club folder; the logger runs in its station STN1.
struct ClubRun {
    LoggerRun r;
    std::string club, own;
    ClubRun() : club(r.m.tmp.path()), own(r.m.tmp.path() + "/STN1") {
        ::setenv("VT_MACHINE_ID", "laptop-one", 1);
        r.m.tmp.write("CLUB.DAT", "\"Hilltop ARC\"\r\n");
        fs::create_directory(own);
        r.m.dir = ContestDir(own);
    }
    ~ClubRun() { ::unsetenv("VT_MACHINE_ID"); }
    void write(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(club + "/" + path).parent_path());
        std::ofstream(club + "/" + path, std::ios::binary) << bytes;
    }
    std::string read(const std::string& path) {
        std::ifstream f(club + "/" + path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // A contest in progress at STN1, on 40-SSB.
    void contest(const std::vector<std::string>& own_records = {}) {
        write("STN1/ClubName.DAT", "\"Hilltop ARC\"\r\n");
        write("STN1/PresBand.DAT", "\"40-SSB.BND\"\r\n");
        write("STN1/StarTime.DAT", "43200\r\n");
        write("STN1/STATION.DAT", "\"STN1\"\r\n\"laptop-one\"\r\n");
        std::string b;
        for (const auto& rec : own_records) b += rec;
        write("STN1/40-SSB.BND", b);
        write_band_listing(r.m.dir, "DIR-FILE");
    }
};

TEST(Club, ACallAnotherStationLoggedOnTheBandModeIsADuplicateNamingThatStation) {
    ClubRun c;
    c.contest({record("QQ1AA", "2A-ON", "12:01")});
    c.write("STN2/40-SSB.BND",
            record("QQ2BB", "1A-NH", "12:02") + record("QQ5XY", "3A-CT", "12:05"));
    c.write("STN2/20-CW.BND", record("QQ6ZZ", "1A-NH", "12:03"));
    std::string shown;
    // Found in the sibling's file of the same band-mode only: QQ6ZZ on 20-CW is no duplicate.
    c.r.resume().pause(1).type("qq5xy\r").pause(0.5).then([&] { shown = c.r.m.dump(); });
    c.r.m.keys.enter().pause(1).type("qq6zz\r3aon\r").pause(1);
    c.r.run();
    EXPECT_NE(shown.find("PRESS <ENTER> TO CONTINUE"), std::string::npos) << shown;
    EXPECT_NE(shown.find("logged by STN2"), std::string::npos) << shown;
    EXPECT_NE(shown.find("2 Contact   12:05"), std::string::npos) << shown;
    EXPECT_NE(shown.find("QQ5XY               3A-CT"), std::string::npos) << shown;
    EXPECT_EQ(c.read("STN1/40-SSB.BND"),
              record("QQ1AA", "2A-ON", "12:01") + record("QQ6ZZ", "3A-ON", "12:00"));
    // Nothing is ever written into another station's folder.
    EXPECT_EQ(c.read("STN2/40-SSB.BND"),
              record("QQ2BB", "1A-NH", "12:02") + record("QQ5XY", "3A-CT", "12:05"));
}

TEST(Club, TheTotalsCountEveryStationsContactsOnce) {
    ClubRun c;
    c.contest({record("QQ1AA", "2A-ON", "12:01"), record("QQ1AB", "2A-ON", "12:02")});
    c.write("STN1/20-CW.BND", record("QQ1AC", "2A-ON", "11:00"));
    write_band_listing(c.r.m.dir, "DIR-FILE");
    std::string three;
    for (int i = 0; i < 3; ++i) three += record("QQ2A" + std::to_string(i), "1A-NH", "12:00");
    c.write("STN2/40-SSB.BND", three);
    c.write("STN2/20-CW.BND", three.substr(0, 44));
    c.write("GOTA/15-SSB.BND", three.substr(0, 22));
    std::string before, after;
    c.r.resume().pause(1).then([&] { before = c.r.m.dump(); });
    // A station's contact arriving meanwhile counts at the next prompt.
    c.r.m.keys.then([&] { c.write("GOTA/15-SSB.BND", three.substr(0, 44)); });
    c.r.m.keys.type("qq7xy\r5aon\r").pause(1).then([&] { after = c.r.m.dump(); });
    c.r.run();
    // 20-CW: one here, two at STN2; 15-SSB only at GOTA; 40-SSB's others in the total only.
    EXPECT_NE(before.find("20-CW           3"), std::string::npos) << before;
    EXPECT_NE(before.find("15-SSB          1"), std::string::npos) << before;
    EXPECT_EQ(before.find("40-SSB      "), std::string::npos) << before;
    EXPECT_NE(before.find("Grand Total       9"), std::string::npos) << before;
    EXPECT_NE(after.find("15-SSB          2"), std::string::npos) << after;
    EXPECT_NE(after.find("Grand Total      11"), std::string::npos) << after;
}

TEST(Club, AReplicaThatGrowsShrinksIsCutOffOrVanishesIsReadAsItIs) {
    ClubRun c;
    c.write("STN2/40-SSB.BND", record("QQ2AA", "1A-NH", "12:00"));
    auto club = Club::of(c.own);
    ASSERT_TRUE(club);
    EXPECT_EQ(club->station(), "STN1");
    EXPECT_EQ(club->club_name(), "Hilltop ARC");
    auto count = [&] {
        club->refresh();
        auto n = club->counts();
        return n.count("40-SSB.BND") ? n["40-SSB.BND"] : 0;
    };
    auto found = [&](const std::string& call) {
        auto hit = club->find("40-ssb.bnd", fit(call, 8));
        return hit ? hit->station + " " + std::to_string(hit->number) + " " + hit->record.section
                   : std::string("none");
    };
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(found("QQ2AA"), "STN2 1 1A-NH    ");
    // Grows with a cut-off tail: the whole records only, the tail once it is whole.
    const std::string two = record("QQ2AA", "1A-NH", "12:00") + record("QQ2BB", "2A-CT", "12:01");
    c.write("STN2/40-SSB.BND", two + "QQ2CC  ");
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(found("QQ2CC"), "none");
    c.write("STN2/40-SSB.BND", two + record("QQ2CC", "3A-ON", "12:02"));
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(found("QQ2CC"), "STN2 3 3A-ON    ");
    // Shrinks (a kill at that station): read again, the killed call no longer a duplicate.
    c.write("STN2/40-SSB.BND", two);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(found("QQ2CC"), "none");
    // Corrected in place, the same size: read again.
    c.write("STN2/40-SSB.BND",
            record("QQ2AA", "1A-NH", "12:00") + record("QQ2BD", "2A-CT", "12:01"));
    struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    ::utimensat(AT_FDCWD, (c.club + "/STN2/40-SSB.BND").c_str(), later, 0);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(found("QQ2BB"), "none");
    EXPECT_EQ(found("QQ2BD"), "STN2 2 2A-CT    ");
    // A link out of the folder is no band file; the station's folder vanishing drops it all.
    fs::create_symlink("/etc/hostname", c.club + "/STN2/20-CW.BND");
    club->refresh();
    EXPECT_EQ(club->counts().count("20-CW.BND"), 0u);
    fs::remove_all(c.club + "/STN2");
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(found("QQ2AA"), "none");
    // Not a club: no CLUB.DAT above.
    EXPECT_FALSE(Club::of(c.club));
}

TEST(Club, AFirstStartClaimsTheStationAndAReplicaIsRefused) {
    {
        ClubRun c;
        c.r.resume().pause(1);
        c.r.run();
        EXPECT_EQ(c.read("STN1/STATION.DAT"), "\"STN1\"\r\n\"laptop-one\"\r\n");
    }
    ClubRun c;
    c.contest({record("QQ1AA", "2A-ON", "12:01")});
    c.write("STN1/STATION.DAT", "\"STN1\"\r\n\"laptop-two\"\r\n");
    std::map<std::string, std::string> before;
    for (const auto& e : fs::directory_iterator(c.own))
        before[e.path().filename()] = c.read("STN1/" + e.path().filename().string());
    c.r.m.keys.pause(1).type("x");
    c.r.run();
    ASSERT_TRUE(c.r.ended_by) << c.r.m.dump();
    EXPECT_EQ(c.r.ended_by->exit_status, 1);
    EXPECT_EQ(c.r.m.at(9, 5, 46), "This station folder belongs to another laptop:");
    EXPECT_EQ(c.r.m.at(11, 5, 32), "station STN1, laptop laptop-two ");
    EXPECT_EQ(c.r.ended_by->message,
              "station folder STN1 belongs to laptop laptop-two; this laptop is laptop-one");
    std::map<std::string, std::string> after;
    for (const auto& e : fs::directory_iterator(c.own))
        after[e.path().filename()] = c.read("STN1/" + e.path().filename().string());
    EXPECT_EQ(after, before);  // not even a lock file
}

TEST(Club, TheProjectionRunsFromTheClubsFirstStart) {
    ClubRun c;
    c.contest({record("QQ1AA", "2A-ON", "13:00")});
    c.write("STN1/StarTime.DAT", "46800\r\n");  // 13:00 here
    c.write("STN2/StarTime.DAT", "39600\r\n");  // 11:00 at STN2, written a day earlier
    c.write("STN2/40-SSB.BND", record("QQ2AA", "1A-NH", "11:00"));
    struct timespec earlier[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, (c.club + "/STN2/StarTime.DAT").c_str(), earlier, 0);
    c.r.m.clock.set_time("14:00:00");
    auto club = Club::of(c.own);
    club->refresh();
    ASSERT_TRUE(club->earliest_start());
    EXPECT_EQ(club->earliest_start()->seconds, 39600);
    // Two contacts in the club in just over three hours since 11:00: 15 in 24 hours (from
    // this station's own start, 13:00, it would be 47).
    std::string screen;
    c.r.resume().pause(2).then([&] { screen = c.r.m.dump(); });
    c.r.run();
    EXPECT_NE(screen.find("Your current average projects 15 total contacts."), std::string::npos)
        << screen;
}

}  // namespace
}  // namespace vt::test
