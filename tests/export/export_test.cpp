// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "base/version.h"
#include "export/civil_date.h"
#include "export/cli.h"
#include "export/sections.h"
#include "tests/export/adif_reader.h"
#include "tests/export/run_export.h"
#include "tests/support/fake_machine.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::record;
using test::TempDir;

const fs::path data_dir = fs::path(__FILE__).parent_path() / "data";

using test::created;
using test::Result;
using test::run;
using test::slurp;

// Every name, size, content and modification time of a folder, to show nothing was written.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        struct stat st {};
        ::stat(e.path().c_str(), &st);
        files[e.path().filename().string()] = std::to_string(st.st_mtim.tv_sec) + "." +
                                              std::to_string(st.st_mtim.tv_nsec) + ":" +
                                              slurp(e.path());
    }
    return files;
}

// The fixture: three bands, two modes, 40-SSB running across midnight UTC and 80-CW begun
// after midnight.
struct FieldDay {
    TempDir contest, out;
    FieldDay() {
        for (const auto& e : fs::directory_iterator(data_dir / "field_day"))
            contest.write(e.path().filename().string(), slurp(e.path()));
    }
    std::vector<std::string> args(const std::string& command, const std::string& output) const {
        return {command,          "--dir",        contest.path(), "--call", "qq1fd",
                "--class",        "3a",           "--section",    "nh",     "-o",
                out.file(output), "--start-date", "2024-06-22"};
    }
};

void compare_with_golden(const std::string& produced, const std::string& golden) {
    fs::path path = data_dir / golden;
    if (std::getenv("VT_UPDATE_GOLDENS")) std::ofstream(path, std::ios::binary) << produced;
    EXPECT_EQ(produced, slurp(path)) << "differs from " << path;
}

TEST(Export, CabrilloMatchesGolden) {
    FieldDay fd;
    auto before = snapshot(fd.contest.path());
    auto args = fd.args("cabrillo", "QQ1FD.log");
    for (std::string extra : {"--category-operator=MULTI-OP", "--category-station=portable",
                              "--category-transmitter=unlimited", "--category-power=LOW",
                              "--operators=QQ1FD,@QQ9HQ qq2op", "--power-mult=2"})
        args.push_back(extra);
    Result r = run(args);
    EXPECT_EQ(r.status, exit_complete) << r.err;
    compare_with_golden(fd.out.read("QQ1FD.log"), "field_day.log");
    EXPECT_EQ(snapshot(fd.contest.path()), before);
    EXPECT_TRUE(r.warned("first contact dated 2024-06-22 (given with --start-date)")) << r.err;
}

TEST(Export, AdifMatchesGolden) {
    FieldDay fd;
    auto before = snapshot(fd.contest.path());
    Result r = run(fd.args("adif", "QQ1FD.adi"));
    EXPECT_EQ(r.status, exit_complete) << r.err;
    compare_with_golden(fd.out.read("QQ1FD.adi"), "field_day.adi");
    EXPECT_EQ(snapshot(fd.contest.path()), before);
}

// The QSO lines of the Field Day template, by column (from 1) and width.
struct Column {
    const char* name;
    size_t from, width;
};
const Column qso_columns[] = {
    {"tag", 1, 4},    {"freq", 6, 5},        {"mode", 12, 2},       {"date", 15, 10},
    {"time", 26, 4},  {"sent call", 31, 13}, {"sent class", 45, 3}, {"sent section", 49, 6},
    {"call", 56, 13}, {"class", 70, 3},      {"section", 74, 6},
};

std::map<std::string, std::string> qso_fields(const std::string& line) {
    std::map<std::string, std::string> f;
    for (const auto& c : qso_columns) {
        std::string cell = c.from - 1 < line.size() ? line.substr(c.from - 1, c.width) : "";
        // The cell ends where the template puts a blank: the character after it must be one.
        size_t after = c.from - 1 + c.width;
        if (after < line.size()) {
            EXPECT_EQ(line[after], ' ') << c.name << " in " << line;
        }
        f[c.name] = cell.substr(0, cell.find_last_not_of(' ') + 1);
    }
    return f;
}

TEST(Export, CabrilloFollowsTheFieldDayTemplate) {
    FieldDay fd;
    ASSERT_EQ(run(fd.args("cabrillo", "log")).status, exit_complete);
    std::string text = fd.out.read("log");
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);  // no bare line feeds
    EXPECT_EQ(lines.front(), "START-OF-LOG: 3.0");
    EXPECT_EQ(lines.back(), "END-OF-LOG:");

    std::vector<std::map<std::string, std::string>> qsos;
    for (const auto& l : lines)
        if (l.rfind("QSO:", 0) == 0) qsos.push_back(qso_fields(l));
    ASSERT_EQ(qsos.size(), 12u);
    // The run across midnight and the band begun after it, in time order across the bands.
    const char* expected[][8] = {
        {"14000", "CW", "2024-06-22", "1803", "QQ7XY", "3A", "NH", "20-CW"},
        {"7000", "PH", "2024-06-22", "2358", "QQ6PQR", "3A", "ONS", "40-SSB, hyphen lost"},
        {"7000", "PH", "2024-06-23", "0005", "QQ7XY", "3A", "NH", "40-SSB after midnight"},
        {"3500", "CW", "2024-06-23", "0110", "QQ9VWX", "2B", "KS", "80-CW begun next day"},
    };
    const size_t at[] = {0, 6, 7, 9};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i][7]);
        auto& q = qsos[at[i]];
        EXPECT_EQ(q["tag"], "QSO:");
        EXPECT_EQ(q["freq"].substr(q["freq"].find_first_not_of(' ')), expected[i][0]);
        EXPECT_EQ(q["mode"], expected[i][1]);
        EXPECT_EQ(q["date"], expected[i][2]);
        EXPECT_EQ(q["time"], expected[i][3]);
        EXPECT_EQ(q["sent call"], "QQ1FD");
        EXPECT_EQ(q["sent class"], "3A");
        EXPECT_EQ(q["sent section"], "NH");
        EXPECT_EQ(q["call"], expected[i][4]);
        EXPECT_EQ(q["class"], expected[i][5]);
        EXPECT_EQ(q["section"], expected[i][6]);
    }
    for (size_t i = 1; i < qsos.size(); ++i)
        EXPECT_LE(qsos[i - 1]["date"] + qsos[i - 1]["time"], qsos[i]["date"] + qsos[i]["time"]);
}

TEST(Export, AdifReadsBack) {
    FieldDay fd;
    ASSERT_EQ(run(fd.args("adif", "log.adi")).status, exit_complete);
    test::AdifFile f = test::read_adif(fd.out.read("log.adi"));
    EXPECT_EQ(f.header["ADIF_VER"], "3.1.4");
    EXPECT_EQ(f.header["PROGRAMID"], "vt-export");
    EXPECT_EQ(f.header["CREATED_TIMESTAMP"], "20240624 120000");
    EXPECT_NE(f.preamble.find("StarTime.DAT"), std::string::npos);
    ASSERT_EQ(f.records.size(), 12u);
    test::AdifRecord want = {
        {"CALL", "QQ6PQR"},     {"QSO_DATE", "20240622"}, {"TIME_ON", "2358"},
        {"BAND", "40m"},        {"MODE", "SSB"},          {"CONTEST_ID", "ARRL-FIELD-DAY"},
        {"CLASS", "3A"},        {"ARRL_SECT", "ONS"},     {"STATION_CALLSIGN", "QQ1FD"},
        {"MY_ARRL_SECT", "NH"}, {"SRX_STRING", "3A ONS"}, {"STX_STRING", "3A NH"},
    };
    EXPECT_EQ(f.records[6], want);
    EXPECT_EQ(f.records[9]["QSO_DATE"], "20240623");
    EXPECT_EQ(f.records[9]["BAND"], "80m");
    EXPECT_EQ(f.records[9]["MODE"], "CW");
}

TEST(Export, AdifLengthsCountBytesAndSubmodesAppear) {
    TempDir contest, out;
    // A stored call with a byte above 126 and a blank inside: written as '?', counted as one.
    contest.write("40-FT4.BND", record("QQ1 \xE9X", "2A-CT", "18:10"));
    contest.write("440-DIG.BND", record("QQ2AB", "2A-CT", "18:20"));
    Result r =
        run({"adif", "-d", contest.path(), "--call", "QQ1FD", "--class", "3A", "--section", "NH",
             "--start-date", "2024-06-22", "--start-time", "18:00", "-o", out.file("x.adi")});
    EXPECT_EQ(r.status, exit_complete) << r.err;
    EXPECT_TRUE(r.warned("40-FT4.BND contact 1: the call sign \"QQ1 ?X\" has characters outside"));
    auto rec = test::read_adif(out.read("x.adi")).records.at(0);
    EXPECT_EQ(rec["CALL"], "QQ1 ?X");
    EXPECT_EQ(rec["MODE"], "MFSK");
    EXPECT_EQ(rec["SUBMODE"], "FT4");
    EXPECT_TRUE(
        r.warned("note: 440-DIG.BND names no exact mode; its ADIF MODE is RTTY (name it "
                 "with --map 440-DIG=440,MODE)"))
        << r.err;
}

TEST(Export, DefaultDateComesFromStarTimeAndIsSaidBothPlaces) {
    FieldDay fd;
    std::string path = fd.contest.file("StarTime.DAT");
    timespec ts[2];
    ts[0] = ts[1] = {days_from_civil({2024, 6, 22}) * 86400L + 18 * 3600 + 3 * 60 + 33, 0};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, 0), 0);
    auto args = fd.args("cabrillo", "log");
    args.resize(args.size() - 2);  // no --start-date
    Result r = run(args);
    ASSERT_EQ(r.status, exit_complete) << r.err;
    const char* note =
        "first contact dated 2024-06-22 (the UTC date on which StarTime.DAT was "
        "last written)";
    EXPECT_TRUE(r.warned(note)) << r.err;
    EXPECT_NE(fd.out.read("log").find(std::string("X-DATES: ") + note), std::string::npos);
}

TEST(BadInput, CutOffTailExportsEveryWholeRecord) {
    TempDir contest, out;
    contest.write("20-CW.BND", record("QQ1AB", "3A-NH", "18:10") +
                                   record("QQ2CD", "2A-CT", "18:12") + "QQ3EF  ");
    Result r = run({"summary", "-d", contest.path(), "-o", out.file("sum.txt")});
    EXPECT_EQ(r.status, exit_complete);
    EXPECT_TRUE(r.warned("20-CW.BND: the last 7 bytes are not a whole record and were left out"))
        << r.err;
    EXPECT_NE(out.read("sum.txt").find("Total        2       0        0       2"),
              std::string::npos)
        << out.read("sum.txt");
}

TEST(BadInput, OddCharactersAndTimesAreNamed) {
    TempDir contest, out;
    contest.write("20-CW.BND",
                  record("qq1/ab", "3A-NH", "18:10") + record("QQ2CD", "2a-ct", "18:12") +
                      record("QQ3EF", "2A-CT", "18:xx") + record("QQ4GH", "2A", "18:20"));
    Result r = run({"cabrillo", "-d", contest.path(), "--call", "QQ1FD", "--class", "3A",
                    "--section", "NH", "--start-date", "2024-06-22", "-o", out.file("log")});
    EXPECT_EQ(r.status, exit_incomplete) << r.err;  // a time had to be made up
    EXPECT_TRUE(
        r.warned("20-CW.BND contact 1: the call sign \"qq1/ab\" has characters outside "
                 "A-Z, 0-9, ? and *; exported as stored"));
    EXPECT_TRUE(r.warned("20-CW.BND contact 2: the class/section \"2a-ct\" has characters"));
    EXPECT_TRUE(r.warned("20-CW.BND contact 3: the time \"18:xx\" is not HH:MM"));
    EXPECT_TRUE(
        r.warned("20-CW.BND contact 4: the class/section \"2A\" is not a class and a "
                 "section"));
    std::string log = out.read("log");
    EXPECT_NE(log.find("QQ1FD         3A  NH     qq1/ab        3A  NH\r\n"), std::string::npos);
    EXPECT_NE(log.find("1812 QQ1FD         3A  NH     QQ3EF         2A  CT\r\n"),
              std::string::npos);  // dated as the contact before it
    EXPECT_NE(log.find("QQ4GH         2A  ?\r\n"), std::string::npos);  // keeps the field count
}

TEST(BadInput, UnknownBandNameWritesNothingUntilMapped) {
    TempDir contest, out;
    contest.write("6.BND", record("QQ1AB", "3A-NH", "18:10"));
    contest.write("20-CW.BND", record("QQ2CD", "3A-NH", "18:11"));
    out.write("log", "the earlier export\n");
    std::vector<std::string> args = {
        "cabrillo",  "-d", contest.path(), "--call",        "QQ1FD",        "--class",   "3A",
        "--section", "NH", "-o",           out.file("log"), "--start-date", "2024-06-22"};
    Result r = run(args);
    EXPECT_EQ(r.status, exit_failed);
    EXPECT_TRUE(
        r.warned("no band or mode in the name of 6.BND; a band-mode name is a band "
                 "number, a hyphen and a mode; band numbers: 160 80 75"))
        << r.err;
    EXPECT_TRUE(r.warned("--map NAME=BAND,MODE"));
    EXPECT_EQ(out.read("log"), "the earlier export\n");

    args.push_back("--map=6=6,SSB");
    r = run(args);
    EXPECT_EQ(r.status, exit_complete) << r.err;
    EXPECT_NE(out.read("log").find("QSO:    50 PH 2024-06-22 1810"), std::string::npos);
    // Only the output's own file appears beside it: no temporary is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
}

TEST(BadInput, OutputMayNotReplaceTheContestsFiles) {
    FieldDay fd;
    auto before = snapshot(fd.contest.path());
    for (const char* name : {"40-SSB.BND", "40-ssb.bnd", "StarTime.DAT", "NEW.BND", "dir-file"}) {
        SCOPED_TRACE(name);
        auto args = fd.args("cabrillo", "x");
        args[10] = fd.contest.file(name);
        Result r = run(args);
        EXPECT_EQ(r.status, exit_failed);
        EXPECT_TRUE(r.warned("would replace one of the contest's own files")) << r.err;
    }
    EXPECT_EQ(snapshot(fd.contest.path()), before);
}

TEST(Summary, CountsPointsAndListsDuplicatesWithoutCountingThem) {
    TempDir contest;
    // 40-SSB and 40-PH are one band-mode: QQ1AB twice on 40 m phone is a duplicate.
    contest.write("40-SSB.BND",
                  record("QQ1AB", "3A-NH", "18:10") + record("QQ2CD", "2A-CT", "18:20"));
    contest.write("40-PH.BND", record("QQ1AB", "3A-NH", "19:00"));
    contest.write("40-CW.BND", record("QQ1AB", "3A-NH", "19:05"));
    contest.write("20-FT8.BND", record("QQ5EF", "1D-WPA", "19:10"));
    contest.write("ClubName.DAT", "\"Hilltop Radio Club, Inc.\"\r\n");
    Result r = run({"summary", "-d", contest.path(), "--call", "QQ1FD", "--power-mult", "2",
                    "--bonus", "150"});
    EXPECT_EQ(r.status, exit_complete) << r.err;
    const std::string want =
        "Field Day summary: QQ1FD\n"
        "Club: Hilltop Radio Club, Inc.\n"
        "Band files: 20-FT8.BND 40-CW.BND 40-PH.BND 40-SSB.BND\n"
        "\n"
        "Band        CW   Phone  Digital   Total\n"
        "40m          1       2        0       3\n"
        "20m          0       0        1       1\n"
        "Total        1       2        1       4\n"
        "\n"
        "QSO points:       1 CW x 2 + 2 phone x 1 + 1 digital x 2 = 6\n"
        "Power multiplier: x2\n"
        "Bonus points:     150\n"
        "Total score:      6 x 2 + 150 = 162\n"
        "\n"
        "Duplicates, listed and not counted: 1\n"
        "  QQ1AB     40m    phone    40-PH.BND contact 1, first 40-SSB.BND contact 1\n"
        "\n"
        "Exchanges to check: none\n";
    EXPECT_EQ(r.out, want);
}

TEST(CommandLine, RefusesWhatCannotGoIntoTheOutput) {
    FieldDay fd;
    const std::vector<std::vector<std::string>> bad = {
        {"cabrillo", "-d", fd.contest.path()},  // no station
        {"cabrillo", "--call", "QQ1FD\nEND-OF-LOG:", "--class", "3A", "--section", "NH"},
        {"adif", "--call", "QQ1FD", "--class", "3", "--section", "NH"},
        {"adif", "--call", "QQ1FD", "--class", "3A", "--section", "N H"},
        {"summary", "--club", "Club\r\nQSO: forged"},
        {"summary", "--power-mult", "3"},
        {"summary", "--start-date", "2024-06-31"},
        {"summary", "--map", "6=7,SSB"},
        {"summary", "--map", "../x=6,SSB"},
        {"summary", "--unknown"},
        {"export"},
        {},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.empty() ? "(nothing)" : args.size() > 2 ? args[2] : args[0]);
        Result r = run(args);
        EXPECT_EQ(r.status, exit_failed);
        EXPECT_TRUE(r.warned("Try 'vt-export --help'")) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    Result help = run({"--help"});
    EXPECT_EQ(help.status, exit_complete);
    EXPECT_NE(help.out.find("Usage: vt-export COMMAND [OPTIONS]"), std::string::npos);
}

TEST(CommandLine, MissingFolderOrNoBandFilesFails) {
    TempDir empty;
    Result r = run({"summary", "-d", empty.path()});
    EXPECT_EQ(r.status, exit_failed);
    EXPECT_TRUE(r.warned("no band files (*.BND) in")) << r.err;
    r = run({"summary", "-d", empty.file("nowhere")});
    EXPECT_EQ(r.status, exit_failed);
    EXPECT_TRUE(r.warned("cannot read the folder")) << r.err;
}

TEST(CommandLine, VersionIsTheOneOfTheProgramSet) {
    Result r = run({"--version"});
    EXPECT_EQ(r.status, exit_complete);
    EXPECT_EQ(r.out, std::string("vt-export ") + version + "\n");
    FieldDay fd;
    ASSERT_EQ(run(fd.args("cabrillo", "log")).status, exit_complete);
    EXPECT_NE(fd.out.read("log").find(std::string("\r\nCREATED-BY: vt-export ") + version + "\r\n"),
              std::string::npos);
    ASSERT_EQ(run(fd.args("adif", "adi")).status, exit_complete);
    EXPECT_EQ(test::read_adif(fd.out.read("adi")).header["PROGRAMVERSION"], version);
}

// A Cabrillo run over a small folder, dated by the command line.
std::vector<std::string> cabrillo_args(const TempDir& contest, const std::string& output) {
    return {"cabrillo",   "-d",           contest.path(), "--call", "QQ1FD",
            "--class",    "3A",           "--section",    "NH",     "--start-date",
            "2024-06-22", "--start-time", "18:00",        "-o",     output};
}

TEST(ExitStatus, Table) {
    const std::string good = record("QQ2CD", "2A-CT", "18:12");
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        const char* unreadable;  // a band file whose reading fails, even for root
        const char* output;
        int status;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"warnings only",
         // odd characters, a late date and a cut-off tail: every whole record is still there
         {{"20-CW.BND", record("qq1/ab", "3A-NH", "18:10") + good +
                            record("QQ3EF", "2A-CT", "23:00") + record("QQ4GH", "2A-CT", "22:00") +
                            "QQ5"}},
         nullptr,
         "log",
         exit_complete,
         {"has characters outside", "dated more than 27 hours after the start",
          "the last 3 bytes are not a whole record"}},
        {"a band file cannot be read",
         {{"20-CW.BND", good}},
         "15-CW.BND",
         "log",
         exit_incomplete,
         {"warning: 15-CW.BND cannot be read (", "its contacts are not in the output",
          "the output is incomplete"}},
        {"a band chosen and never used",
         {{"20-CW.BND", good}, {"4SSB.BND", ""}},
         nullptr,
         "log",
         exit_complete,
         {"note: 4SSB.BND is empty (a band chosen and never used) and was skipped"}},
        {"the only band file is empty",
         {{"4SSB.BND", ""}},
         nullptr,
         "log",
         exit_failed,
         {"note: 4SSB.BND is empty (a band chosen and never used) and was skipped",
          "no contacts in "}},
        {"the output cannot be written",
         {{"20-CW.BND", good}},
         nullptr,
         "missing/log",
         exit_failed,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir contest, out;
        for (const auto& [name, bytes] : c.files) contest.write(name, bytes);
        if (c.unreadable) {
            // Reading a process's own memory at offset 0 fails with EIO whoever reads it.
            if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc";
            fs::create_symlink("/proc/self/mem", contest.file(c.unreadable));
        }
        Result r = run(cabrillo_args(contest, out.file(c.output)));
        EXPECT_EQ(r.status, c.status) << r.err;
        for (const auto& part : c.said) EXPECT_TRUE(r.warned(part)) << part << "\n" << r.err;
        if (c.status == exit_failed) {
            EXPECT_TRUE(fs::is_empty(out.path())) << "written after all";
        } else {
            EXPECT_NE(out.read(c.output).find("QQ2CD         2A  CT\r\n"), std::string::npos);
        }
    }
}

std::vector<std::string> category_lines(const std::string& log) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
        if (log.compare(at, 9, "CATEGORY-") == 0) lines.push_back(log.substr(at, end - at));
    return lines;
}

TEST(CabrilloHeader, BandAndModeComeFromTheContacts) {
    struct Case {
        std::vector<std::string> band_files;
        std::vector<std::string> extra;
        const char* band;
        const char* mode;
    };
    const Case cases[] = {
        {{"20-CW.BND"}, {}, "20M", "CW"},
        {{"20-CW.BND", "40-CW.BND"}, {}, "ALL", "CW"},
        {{"40-CW.BND", "40-SSB.BND"}, {}, "40M", "MIXED"},
        {{"2-FM.BND"}, {}, "2M", "FM"},
        {{"2-FM.BND", "2-SSB.BND"}, {}, "2M", "MIXED"},  // both phone, two Cabrillo modes
        {{"20-FT8.BND", "40-RTTY.BND"}, {}, "ALL", "DIGI"},
        {{"440-USB.BND"}, {}, "432", "SSB"},
        {{"20-CW.BND"}, {"--category-band=all", "--category-mode=mixed"}, "ALL", "MIXED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.band_files[0] + (c.band_files.size() > 1 ? " " + c.band_files[1] : ""));
        TempDir contest, out;
        for (size_t i = 0; i < c.band_files.size(); ++i) {
            std::string n = std::to_string(i + 1);
            contest.write(c.band_files[i], record("QQ" + n + "AB", "2A-CT", "18:1" + n));
        }
        auto args = cabrillo_args(contest, out.file("log"));
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        Result r = run(args);
        ASSERT_EQ(r.status, exit_complete) << r.err;
        const std::vector<std::string> want = {std::string("CATEGORY-BAND: ") + c.band,
                                               std::string("CATEGORY-MODE: ") + c.mode};
        EXPECT_EQ(category_lines(out.read("log")), want);
    }
}

TEST(CabrilloHeader, ValueOutsideTheCabrilloListIsRefused) {
    TempDir contest, out;
    contest.write("20-CW.BND", record("QQ2CD", "2A-CT", "18:12"));
    const std::pair<const char*, const char*> bad[] = {
        {"--category-power=MEDIUM",
         "--category-power: MEDIUM is not a Cabrillo CATEGORY-POWER; "
         "give one of HIGH, LOW, QRP"},
        {"--category-transmitter=THREE", "give one of ONE, TWO, LIMITED, UNLIMITED, SWL"},
        {"--category-band=70CM", "is not a Cabrillo CATEGORY-BAND"},
        {"--category-mode=PHONE", "is not a Cabrillo CATEGORY-MODE"},
        {"--category-station=", "is not a Cabrillo CATEGORY-STATION"},
    };
    for (const auto& [option, message] : bad) {
        SCOPED_TRACE(option);
        auto args = cabrillo_args(contest, out.file("log"));
        args.push_back(option);
        Result r = run(args);
        EXPECT_EQ(r.status, exit_failed);
        EXPECT_TRUE(r.warned(message)) << r.err;
        EXPECT_FALSE(out.exists("log"));
    }
}

TEST(MergedFolders, InTimeOrderWithDuplicatesAcrossThemListedAndNotCounted) {
    TempDir a, b, out;
    a.write("20-CW.BND", record("QQ1AB", "3A-NH", "18:10") + record("QQ3EF", "2A-CT", "18:30"));
    b.write("40-SSB.BND", record("QQ2CD", "1D-WPA", "18:20"));
    // The second laptop worked QQ1AB on 20 m CW again: one contact, not two.
    b.write("20-CW.BND", record("QQ1AB", "3A-NH", "18:40"));
    auto args = cabrillo_args(a, out.file("log"));
    args.insert(args.end(), {"-d", b.path()});
    Result r = run(args);
    ASSERT_EQ(r.status, exit_complete) << r.err;
    std::string dup = b.path() + "/20-CW.BND contact 1: QQ1AB on 20m CW was worked already (" +
                      a.path() + "/20-CW.BND contact 1); listed as a duplicate and not counted";
    EXPECT_TRUE(r.warned(dup)) << r.err;

    std::string log = out.read("log");
    std::vector<std::string> order;
    for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
        if (log.compare(at, 4, "QSO:") == 0) {
            auto q = qso_fields(log.substr(at, end - at));
            order.push_back(q["time"] + " " + q["call"]);
        }
    const std::vector<std::string> want = {"1810 QQ1AB", "1820 QQ2CD", "1830 QQ3EF", "1840 QQ1AB"};
    EXPECT_EQ(order, want) << log;
    EXPECT_NE(log.find("\r\nCLAIMED-SCORE: 5\r\n"), std::string::npos);  // 2 CW x 2 + 1 phone

    Result sum = run({"summary", "-d", a.path(), "-d", b.path()});
    ASSERT_EQ(sum.status, exit_complete) << sum.err;
    EXPECT_NE(sum.out.find("Total        2       1        0       3\n"), std::string::npos)
        << sum.out;
    EXPECT_NE(sum.out.find("Duplicates, listed and not counted: 1\n  QQ1AB     20m    CW       " +
                           b.path() + "/20-CW.BND contact 1, first " + a.path() +
                           "/20-CW.BND contact 1\n"),
              std::string::npos)
        << sum.out;
}

TEST(MergedFolders, TheSameFolderTwiceIsRefused) {
    TempDir a, out;
    a.write("20-CW.BND", record("QQ1AB", "3A-NH", "18:10"));
    auto args = cabrillo_args(a, out.file("log"));
    args.insert(args.end(), {"-d", a.path() + "/."});
    Result r = run(args);
    EXPECT_EQ(r.status, exit_failed);
    EXPECT_TRUE(r.warned("are the same folder")) << r.err;
    EXPECT_FALSE(out.exists("log"));
}

TEST(Exchanges, UnknownSectionsAndClassLettersAreWarnedAndListedToCheck) {
    TempDir contest;
    contest.write("20-CW.BND", record("QQ1AB", "3A-NH", "18:10") +
                                   record("QQ2CD", "2G-CT", "18:12") +   // no class G
                                   record("QQ3EF", "1D-MAR", "18:14") +  // split in 2023
                                   record("QQ4GH", "5A-GH", "18:16") +
                                   record("QQ5IJ", "1E-XX", "18:18"));
    Result r = run({"summary", "-d", contest.path()});
    ASSERT_EQ(r.status, exit_complete) << r.err;
    for (const char* w : {"20-CW.BND contact 2: the class/section \"2G-CT\": G is not a Field Day "
                          "class letter (A to F)",
                          "20-CW.BND contact 3: the class/section \"1D-MAR\": MAR is not an ARRL "
                          "or RAC section",
                          "20-CW.BND contact 5: the class/section \"1E-XX\": XX is not"})
        EXPECT_TRUE(r.warned(w)) << w << "\n" << r.err;
    EXPECT_FALSE(r.warned("contact 1:")) << r.err;
    EXPECT_FALSE(r.warned("contact 4:")) << r.err;
    std::string listed = r.out.substr(r.out.find("Exchanges to check"));
    EXPECT_EQ(listed,
              "Exchanges to check (unknown section or class): 3\n"
              "  QQ2CD     20m    CW       20-CW.BND contact 2: the class/section \"2G-CT\": G is "
              "not a Field Day class letter (A to F)\n"
              "  QQ3EF     20m    CW       20-CW.BND contact 3: the class/section \"1D-MAR\": MAR "
              "is not an ARRL or RAC section\n"
              "  QQ5IJ     20m    CW       20-CW.BND contact 5: the class/section \"1E-XX\": XX is "
              "not an ARRL or RAC section\n");
}

TEST(Exchanges, SectionListFollowsTheCanadianReorganizations) {
    for (const char* now : {"NB", "NS", "PE", "GH", "TER", "YT", "ONE", "NL", "DX", "NTX", "WCF"})
        EXPECT_TRUE(known_section(now)) << now;
    for (const char* gone : {"MAR", "GTA", "NT", "NWT", "MX", "nh", ""})
        EXPECT_FALSE(known_section(gone)) << gone;
}

}  // namespace
}  // namespace vt
