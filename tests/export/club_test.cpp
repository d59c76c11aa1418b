// SPDX-License-Identifier: GPL-3.0-or-later
// A club folder: CLUB.DAT and one station folder per station, exported as one log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "export/civil_date.h"
#include "tests/export/adif_reader.h"
#include "tests/export/run_export.h"
#include "tests/support/fake_machine.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::record;
using test::Result;
using test::run;
using test::TempDir;

void put(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

void written_at(const std::string& path, const CivilDate& d, long seconds) {
    timespec ts[2] = {{days_from_civil(d) * 86400L + seconds, 0},
                      {days_from_civil(d) * 86400L + seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, 0), 0);
}

// Three stations. STN1 and STN2 began at 18:00 UTC on 2024-06-22; GOTA only after midnight,
// so its own StarTime.DAT dates it a day later. QQ1AB on 20 m CW was worked from two stations.
struct Club {
    TempDir tmp;
    std::string path = tmp.file("FD2024");
    Club() {
        put(path + "/CLUB.DAT", "\"Hilltop ARC\"\r\n");
        station("STN1", "LAPTOP-A", 18 * 3600, {2024, 6, 22});
        put(path + "/STN1/20-CW.BND", record("QQ1AB", "3A-NH", "18:10") +
                                          record("QQ3EF", "2A-CT", "23:50") +
                                          record("QQ4GH", "1D-VT", "00:15"));
        // A station's own name for the club, overruled by the club folder's.
        put(path + "/STN1/ClubName.DAT", "\"Old name\"\r\n");
        station("STN2", "LAPTOP-B", 18 * 3600, {2024, 6, 22});
        put(path + "/STN2/40-SSB.BND", record("QQ2CD", "1D-WPA", "18:20"));
        put(path + "/STN2/20-CW.BND", record("QQ1AB", "3A-NH", "18:40"));
        station("GOTA", "LAPTOP-C", 5 * 60, {2024, 6, 23});
        put(path + "/GOTA/15-SSB.BND", record("QQ9GO", "1E-ME", "00:10"));
        // Not stations: a replication tool's hidden folders, what a wipe moved aside, notes.
        put(path + "/.stversions/STN1/20-CW.BND", record("QQ0OLD", "3A-NH", "18:11"));
        put(path + "/.stfolder/marker", "");
        put(path + "/STN1/WIPED-2024-06-22-1700/20-CW.BND", record("QQ0WIP", "3A-NH", "17:00"));
        put(path + "/notes/plan.txt", "antennas\n");
    }
    void station(const std::string& name, const std::string& laptop, long start,
                 const CivilDate& day) {
        put(path + "/" + name + "/STATION.DAT", "\"" + name + "\"\r\n\"" + laptop + "\"\r\n");
        std::string st = path + "/" + name + "/StarTime.DAT";
        put(st, std::to_string(start) + "\r\n");
        written_at(st, day, start + 20);
    }
    std::vector<std::string> args(const std::string& command) const {
        return {command, "--dir", path, "--call", "QQ1FD", "--class", "3A", "--section", "NH"};
    }
};

TEST(ClubFolder, EveryStationInTimeOrderEachDatedByItsOwnStateFiles) {
    Club club;
    Result r = run(club.args("adif"));
    ASSERT_EQ(r.status, exit_complete) << r.err;
    auto records = test::read_adif(r.out).records;
    std::vector<std::string> got;
    for (auto& q : records)
        got.push_back(q["QSO_DATE"] + " " + q["TIME_ON"] + " " + q["CALL"] + " " +
                      q["APP_VTLOG_STATION"]);
    const std::vector<std::string> want = {
        "20240622 1810 QQ1AB STN1", "20240622 1820 QQ2CD STN2", "20240622 1840 QQ1AB STN2",
        "20240622 2350 QQ3EF STN1", "20240623 0010 QQ9GO GOTA", "20240623 0015 QQ4GH STN1",
    };
    EXPECT_EQ(got, want) << r.out;
    EXPECT_TRUE(
        r.warned("warning: STN2/20-CW.BND contact 1: QQ1AB on 20m CW was worked already "
                 "(STN1/20-CW.BND contact 1); listed as a duplicate and not counted"))
        << r.err;
    EXPECT_TRUE(r.warned("GOTA: first contact dated 2024-06-23")) << r.err;

    Result cabrillo = run(club.args("cabrillo"));
    ASSERT_EQ(cabrillo.status, exit_complete) << cabrillo.err;
    EXPECT_NE(cabrillo.out.find("\r\nCLUB: Hilltop ARC\r\n"), std::string::npos);
    EXPECT_NE(cabrillo.out.find("\r\nCLAIMED-SCORE: 8\r\n"), std::string::npos);  // 3 CW, 2 phone
    auto args = club.args("cabrillo");
    args.push_back("--club=Hilltop Amateur Radio Club");
    EXPECT_NE(run(args).out.find("\r\nCLUB: Hilltop Amateur Radio Club\r\n"), std::string::npos);
}

// Stations in the order of their folders' names.
TEST(ClubFolder, SummaryPerStationAndForTheClub) {
    Club club;
    Result r = run({"summary", "--dir", club.path});
    ASSERT_EQ(r.status, exit_complete) << r.err;
    const std::string want =
        "Field Day summary\n"
        "Club: Hilltop ARC\n"
        "Band files:\n"
        "  GOTA: 15-SSB.BND\n"
        "  STN1: 20-CW.BND\n"
        "  STN2: 20-CW.BND 40-SSB.BND\n"
        "\n"
        "Band        CW   Phone  Digital   Total\n"
        "40m          0       1        0       1\n"
        "20m          3       0        0       3\n"
        "15m          0       1        0       1\n"
        "Total        3       2        0       5\n"
        "\n"
        "QSO points:       3 CW x 2 + 2 phone x 1 + 0 digital x 2 = 8\n"
        "Power multiplier: x1\n"
        "Total score:      8 x 1 = 8\n"
        "\n"
        "Station    CW   Phone  Digital   Total  Points  Duplicates\n"
        "GOTA        0       1        0       1       1           0\n"
        "STN1        3       0        0       3       6           0\n"
        "STN2        0       1        0       1       1           1\n"
        "Total       3       2        0       5       8           1\n"
        "\n"
        "Duplicates, listed and not counted: 1\n"
        "  QQ1AB     20m    CW       STN2/20-CW.BND contact 1, first STN1/20-CW.BND contact 1\n"
        "\n"
        "Exchanges to check: none\n";
    EXPECT_EQ(r.out, want);
}

TEST(ClubFolder, CopiesOnAMemoryStickMergeAsTheClubDoesAndNothingCountsTwice) {
    Club club;
    TempDir stick;
    for (const char* s : {"STN1", "STN2", "GOTA"})
        fs::copy(club.path + "/" + s, stick.file(s), fs::copy_options::recursive);
    Result merged = run(
        {"summary", "-d", stick.file("STN1"), "-d", stick.file("STN2"), "-d", stick.file("GOTA")});
    ASSERT_EQ(merged.status, exit_complete) << merged.err;
    EXPECT_NE(merged.out.find("Total        3       2        0       5\n"), std::string::npos)
        << merged.out;
    EXPECT_NE(merged.out.find("\nSTN2        0       1        0       1       1           1\n"),
              std::string::npos)
        << merged.out;

    struct Case {
        std::vector<std::string> dirs;
        std::string said;
    };
    const Case refused[] = {
        {{club.path, club.path + "/STN2"},
         club.path + "/STN2 (a station of the club folder " + club.path + ") and --dir " +
             club.path + "/STN2 are the same folder"},
        {{club.path, stick.file("STN1")},
         "and --dir " + stick.file("STN1") + " hold the same station (STN1, laptop LAPTOP-A)"},
        {{stick.file("GOTA"), stick.file("GOTA") + "/."}, "are the same folder"},
        {{club.path, club.path}, "are the same folder"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = {"summary"};
        for (const auto& d : c.dirs) args.insert(args.end(), {"-d", d});
        SCOPED_TRACE(c.said);
        Result r = run(args);
        EXPECT_EQ(r.status, exit_failed);
        EXPECT_TRUE(r.warned(c.said)) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// The club's rule of what a station is, as the logger counts it: a folder with a band file
// counts before its STATION.DAT has arrived; a link to a station folder is no second station.
TEST(ClubFolder, FoldersThatAreNoStations) {
    {
        Club club;
        put(club.path + "/SPARE/STATION.DAT", "\"SPARE\"\r\n\"LAPTOP-D\"\r\n");
        put(club.path + "/OLD/20-CW.BND", record("QQ7XY", "3A-NH", "18:30"));
        fs::create_directory_symlink(club.path + "/STN2", club.path + "/LINKED");
        Result r = run({"summary", "-d", club.path});
        EXPECT_EQ(r.status, exit_complete) << r.err;
        EXPECT_TRUE(r.warned("note: SPARE holds no band files (a station that made no contacts)"))
            << r.err;
        EXPECT_TRUE(
            r.warned("note: OLD holds band files and no STATION.DAT yet: its contacts "
                     "count as the station OLD's"))
            << r.err;
        EXPECT_TRUE(r.warned("note: LINKED is a symbolic link, so no station of the club"))
            << r.err;
        EXPECT_NE(r.out.find("\nOLD         1       0        0       1"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("\nTotal        4       2        0       6\n"), std::string::npos)
            << r.out;
    }
    {
        TempDir empty;
        put(empty.file("CLUB.DAT"), "\"Hilltop ARC\"\r\n");
        put(empty.file(".stfolder/x"), "");
        put(empty.file("ONLY/20-CW.sync-conflict-20240622-184500-ABCDEF7.BND"),
            record("QQ7XY", "3A-NH", "18:30"));
        Result r = run({"summary", "-d", empty.path()});
        EXPECT_EQ(r.status, exit_failed);
        EXPECT_TRUE(
            r.warned("ONLY holds sync conflict copies but no STATION.DAT and no band "
                     "file, so it is no station"))
            << r.err;
        EXPECT_TRUE(
            r.warned("no stations (folders holding STATION.DAT or band files) in the "
                     "club folder"))
            << r.err;
    }
}

// Two laptops wrote STN2: the copies are named as what they are, never counted, and a contact
// that is only in a copy is listed for the log keeper; the export goes on.
TEST(ClubFolder, ConflictCopiesAreNamedAndTheirOwnContactsListed) {
    Club club;
    const std::string copy = "20-CW.sync-conflict-20240622-184500-ABCDEF7.BND";
    put(club.path + "/STN2/" + copy,
        record("QQ1AB", "3A-NH", "18:40") + record("QQ5ZZ", "1A-NH", "18:45"));
    put(club.path + "/STN2/STATION.sync-conflict-20240622-184500-ABCDEF7.DAT",
        "\"STN2\"\r\n\"LAPTOP-E\"\r\n");
    for (const char* command : {"summary", "cabrillo"}) {
        SCOPED_TRACE(command);
        Result r = run(club.args(command));
        EXPECT_EQ(r.status, exit_incomplete) << r.err;
        EXPECT_TRUE(r.warned("warning: STN2/" + copy +
                             " (a sync conflict copy of 20-CW.BND) contact 2, QQ5ZZ 1A-NH 18:45, "
                             "is not in STN2/20-CW.BND: not counted; add it there if it was made"))
            << r.err;
        EXPECT_FALSE(r.warned("contact 1, QQ1AB")) << r.err;
        EXPECT_TRUE(
            r.warned("(a sync conflict copy of STATION.DAT): two laptops claimed this "
                     "station; see vt-club status"))
            << r.err;
        EXPECT_EQ(r.out.find("QQ5ZZ"), std::string::npos);
    }
    EXPECT_NE(
        run({"summary", "-d", club.path}).out.find("\nTotal        3       2        0       5\n"),
        std::string::npos);
    // A copy holding nothing the station's own file lacks is only a note.
    put(club.path + "/STN2/" + copy, record("QQ1AB", "3A-NH", "18:40"));
    fs::remove(club.path + "/STN2/STATION.sync-conflict-20240622-184500-ABCDEF7.DAT");
    Result r = run({"summary", "-d", club.path});
    EXPECT_EQ(r.status, exit_complete) << r.err;
    EXPECT_TRUE(r.warned("note: STN2/" + copy +
                         " (a sync conflict copy of 20-CW.BND): its contacts are all in "
                         "STN2/20-CW.BND; not counted"))
        << r.err;
}

}  // namespace
}  // namespace vt
