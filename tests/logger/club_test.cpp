// SPDX-License-Identifier: GPL-3.0-or-later
// A club of stations: each station folder inside the club folder, the other stations' files
// replicas that appear, grow, shrink and vanish while the logger runs.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "club_day_run.h"
#include "logger_fixture.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;

// The fake machine's folder is the club folder; the logger runs in its station STN1, on the
// disk. The club folder and the other stations' replicas are the fake machine's, in memory.
struct ClubRun {
    LoggerRun r;
    std::string club, own;
    FakeFolders& folders = r.m.folders;
    ClubRun() : club(r.m.tmp.path()), own(r.m.tmp.path() + "/STN1") {
        ::setenv("VT_MACHINE_ID", "laptop-one", 1);
        folders = FakeFolders(club);
        folders.write(club + "/CLUB.DAT", "\"Hilltop ARC\"\r\n");
        fs::create_directory(own);
        folders.on_disk(own);
        r.m.dir = ContestDir(own);
    }
    ~ClubRun() { ::unsetenv("VT_MACHINE_ID"); }
    static bool own_file(const std::string& path) { return path.rfind("STN1/", 0) == 0; }
    // Written in place, as by another copying tool; `deliver` is the replication engine's way.
    void write(const std::string& path, const std::string& bytes) {
        if (!own_file(path)) return folders.write(club + "/" + path, bytes);
        std::ofstream(club + "/" + path, std::ios::binary) << bytes;
    }
    void deliver(const std::string& path, const std::string& bytes) {
        folders.replace(club + "/" + path, bytes);
    }
    std::string read(const std::string& path) {
        if (!own_file(path)) return folders.bytes(club + "/" + path);
        std::ifstream f(club + "/" + path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    std::unique_ptr<Club> open_club() { return Club::of(own, folders); }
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
    auto club = c.open_club();
    ASSERT_TRUE(club);
    EXPECT_EQ(club->station(), "STN1");
    EXPECT_EQ(club->club_name(), "Hilltop ARC");
    // Each change made past the file system's tick of the read before: the club then trusts
    // the file's size and times, as it does on a quiet replica.
    auto count = [&] {
        club->refresh();
        c.folders.advance(3);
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
    // Corrected in place, the same size, its time set back to what it was: read again.
    const long long was = c.folders.status(c.club + "/STN2/40-SSB.BND", false)->mtime_ns;
    c.write("STN2/40-SSB.BND",
            record("QQ2AA", "1A-NH", "12:00") + record("QQ2BD", "2A-CT", "12:01"));
    c.folders.set_modified(c.club + "/STN2/40-SSB.BND", was);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(found("QQ2BB"), "none");
    EXPECT_EQ(found("QQ2BD"), "STN2 2 2A-CT    ");
    // A link out of the folder is no band file; the station's folder vanishing drops it all.
    c.folders.make_link(c.club + "/STN2/20-CW.BND", "/etc/hostname");
    club->refresh();
    EXPECT_EQ(club->counts().count("20-CW.BND"), 0u);
    c.folders.remove(c.club + "/STN2");
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(found("QQ2AA"), "none");
    // Not a club: no CLUB.DAT above.
    EXPECT_FALSE(Club::of(c.club, c.folders));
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
    c.folders.set_modified(c.club + "/STN2/StarTime.DAT", 1000000000LL);
    c.r.m.clock.set_time("14:00:00");
    auto club = c.open_club();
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

// Station STN2 holds QQ1AA, QQ2BB, QQ3CC and is read; then its file changes in each of these
// ways before the next refresh. What is found must be what a fresh read of the file finds.
TEST(Club, AReplicaChangedAnyWayIsReadAsAFreshReadWould) {
    const std::string r1 = record("QQ1AA", "1A-NH", "12:00"),
                      r2 = record("QQ2BB", "1A-NH", "12:01"),
                      r3 = record("QQ3CC", "1A-NH", "12:02"),
                      r4 = record("QQ4DD", "1A-NH", "12:03"),
                      r5 = record("QQ5EE", "1A-NH", "12:04"),
                      r1x = record("QQ1AX", "1A-NH", "12:00");
    struct Case {
        const char* what;
        std::string after;
        bool by_rename;  // as the replication engine delivers it: a new file, a new inode
    };
    const Case cases[] = {
        {"a kill and two new contacts, in place", r1 + r2 + r4 + r5, false},
        {"a kill and two new contacts, by rename", r1 + r2 + r4 + r5, true},
        {"a correction and a new contact, the last record the same", r1x + r2 + r3 + r4, false},
        {"a correction and a new contact, by rename", r1x + r2 + r3 + r4, true},
        {"grown only", r1 + r2 + r3 + r4, true},
    };
    // Each within the file system's tick of the first read, and long after it.
    for (const auto& [c, pause] : {std::pair{cases[0], 0},
                                   {cases[0], 3},
                                   {cases[1], 0},
                                   {cases[1], 3},
                                   {cases[2], 0},
                                   {cases[2], 3},
                                   {cases[3], 0},
                                   {cases[3], 3},
                                   {cases[4], 0},
                                   {cases[4], 3}}) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(pause) + " s after the read");
        ClubRun run;
        run.write("STN2/40-SSB.BND", r1 + r2 + r3);
        auto club = run.open_club();
        club->refresh();
        ASSERT_TRUE(club->find("40-SSB.BND", fit("QQ3CC", 8)));
        run.folders.advance(pause);
        if (c.by_rename)
            run.deliver("STN2/40-SSB.BND", c.after);
        else
            run.folders.write_at(run.club + "/STN2/40-SSB.BND", 0, c.after);
        club->refresh();
        auto fresh = run.open_club();
        fresh->refresh();
        for (const char* call : {"QQ1AA", "QQ1AX", "QQ2BB", "QQ3CC", "QQ4DD", "QQ5EE"}) {
            SCOPED_TRACE(call);
            auto hit = club->find("40-SSB.BND", fit(call, 8));
            auto want = fresh->find("40-SSB.BND", fit(call, 8));
            ASSERT_EQ(hit.has_value(), want.has_value());
            ASSERT_EQ(c.after.find(fit(call, 8)) != std::string::npos, want.has_value());
            if (hit) {
                EXPECT_EQ(hit->number, want->number);
            }
        }
        EXPECT_EQ(club->counts(), fresh->counts());
    }
}

// A band file past what the logger itself can write (a sparse terabyte here) is not read: the
// logger starts, logs, names the file on row 25 and counts the station's other files.
TEST(Club, AReplicaTooLargeIsNotReadButNamedUntilItIsMended) {
    ClubRun c;
    c.contest({record("QQ1AA", "2A-ON", "12:01")});
    c.write("EVIL8/20-CW.BND", record("QQ8AA", "1A-NH", "12:00"));
    c.write("EVIL8/40-SSB.BND", record("QQ8BB", "1A-NH", "12:00"));
    c.folders.truncate(c.club + "/EVIL8/40-SSB.BND", 1100000000000LL);
    std::string first, mended;
    c.r.resume().pause(1).then([&] { first = c.r.m.dump(); });
    c.r.m.keys.type("qq8bb\r3aon\r").pause(1).then([&] {
        c.folders.truncate(c.club + "/EVIL8/40-SSB.BND", 22);
    });
    c.r.m.keys.type("qq9zz\r1aon\r").pause(1).then([&] { mended = c.r.m.dump(); });
    c.r.run();
    ASSERT_FALSE(c.r.ended_by) << c.r.m.dump();
    EXPECT_NE(first.find(" EVIL8/40-SSB.BND is too large for a band file: not read, not counted"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("20-CW           1"), std::string::npos) << first;
    EXPECT_NE(first.find("Grand Total       2"), std::string::npos) << first;
    // QQ8BB was no duplicate while its file was not read; once mended, the file counts again
    // and the key line is back.
    EXPECT_EQ(c.read("STN1/40-SSB.BND"), record("QQ1AA", "2A-ON", "12:01") +
                                             record("QQ8BB", "3A-ON", "12:00") +
                                             record("QQ9ZZ", "1A-ON", "12:00"));
    EXPECT_EQ(mended.find("too large"), std::string::npos) << mended;
    EXPECT_NE(mended.find("F1=Help"), std::string::npos) << mended;
    EXPECT_NE(mended.find("Grand Total       5"), std::string::npos) << mended;
}

TEST(Club, AConflictInTheOwnStationFolderIsToldAtEveryPrompt) {
    ClubRun c;
    c.contest({record("QQ1AA", "2A-ON", "12:01")});
    c.write("STN1/STATION.sync-conflict-20270624-181500-ABCDEF7.DAT",
            "\"STN1\"\r\n\"laptop-two\"\r\n");
    std::string first, second;
    c.r.resume().pause(1).then([&] { first = c.r.m.row(25); });
    c.r.m.keys.type("qq2bb\r1aon\r").pause(1).then([&] { second = c.r.m.row(25); });
    c.r.run();
    for (const auto& row : {first, second}) {
        EXPECT_NE(row.find(" Sync conflict of STATION.DAT here: see vt-club status " + c.club),
                  std::string::npos)
            << row;
    }
}

// The club's figures while nobody types: a contact that arrives from another station shows in
// a few seconds; a club of 12,000 contacts on a band-mode shows them in the cells of 9,999.
TEST(Club, TheClubsTotalsStayCurrentAndWideOnAnIdlePrompt) {
    ClubRun c;
    c.contest({record("QQ1AA", "2A-ON", "12:01")});
    std::string many;
    for (int i = 0; i < 9000; ++i) many += record("QQ" + std::to_string(i), "1A-NH", "12:00");
    c.write("STN2/20-CW.BND", many);
    c.write("STN3/20-CW.BND", many.substr(0, 3000 * 22));
    std::string before, after;
    c.r.resume().pause(1).then([&] { before = c.r.m.dump(); });
    c.r.m.keys.then([&] { c.write("STN3/15-SSB.BND", record("QQ3AA", "1A-NH", "12:00")); });
    c.r.m.keys.pause(5).then([&] { after = c.r.m.dump(); });
    c.r.run();
    EXPECT_NE(before.find("20-CW      12,000"), std::string::npos) << before;
    EXPECT_NE(before.find("Grand Total  12,001"), std::string::npos) << before;
    EXPECT_NE(after.find("15-SSB          1"), std::string::npos) << after;
    EXPECT_NE(after.find("Grand Total  12,002"), std::string::npos) << after;
    // The table grew by a row where the total stood: nothing of the total is left there.
    EXPECT_NE(after.find("\n                               20-CW      12,000\n"), std::string::npos)
        << after;
    EXPECT_EQ(c.r.m.row(11).substr(39, 2), std::string(1, char(26)) + "_");  // still at the prompt
}

// After another station's duplicate and ENTER, nothing of "logged by" stays on row 14.
TEST(Club, TheLoggedByTextGoesWithTheDuplicate) {
    ClubRun c;
    c.contest({record("QQ1AA", "2A-ON", "12:01")});
    c.write("STN2/40-SSB.BND", record("QQ5XY", "3A-CT", "12:05"));
    std::string during;
    c.r.resume().pause(1).type("qq5xy\r").pause(0.5).then([&] { during = c.r.m.row(14); });
    c.r.m.keys.enter().pause(1).type("qq6zz\r3aon\r").pause(2);
    c.r.run();
    EXPECT_NE(during.find("logged by STN2"), std::string::npos) << during;
    EXPECT_EQ(c.r.m.row(14).find("STN2"), std::string::npos) << c.r.m.row(14);
    EXPECT_EQ(c.r.m.row(14).substr(12, 18), std::string(18, ' ')) << c.r.m.row(14);
}

// A club's whole Field Day: every hour the duplicate check and the totals as a fresh read of
// what has arrived would give them, whatever the hostile station's files are; no open file
// left behind, and the club's memory a small share of each contact.
TEST(Club, TwentySevenHoursOfAClub) {
    clubday::ClubDay day(clubday::Replicas::in_memory);
    const clubday::Result r = day.run();
    clubday::print_summary(std::cout, r);
    EXPECT_EQ(r.hours.size(), static_cast<size_t>(clubday::hours));
    EXPECT_GT(r.kills, 0);
    EXPECT_GT(r.corrections, 0);
    EXPECT_EQ(r.fd_spread, 0);
#ifndef VT_FIELD_DAY_SANITIZED
    // Each contact's record and its place in the index, and the hostile station's largest
    // file that can be read: nothing grows with a file's size beyond that.
    EXPECT_LT(r.heap_growth, r.arrived * 200L + 2 * 1024 * 1024);
#endif
    for (const std::string& f : r.faults) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace vt::test
