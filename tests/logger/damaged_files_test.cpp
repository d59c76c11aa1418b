// SPDX-License-Identifier: GPL-3.0-or-later
// The contest folder as a start may find it after a crash, a full disk or a careless hand:
// damaged state files, a lost start time, a missing band listing, links that lead out of the
// folder. None of them ends a start in the crash report, and nothing outside is written.
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include "logger_fixture.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;

const std::string printer_question = "Do you have a PRINTER connected?";
const std::string enter_club = "Enter your Clubs Name for the log.";
const std::string accept_club = " Accept as is?  Y/N ";

// A file outside the contest folder, for links to point at.
struct Outside {
    TempDir dir;
    std::string path(const std::string& name) const { return dir.file(name); }
};

void set_mtime(const std::string& path, std::time_t when) {
    utimbuf t{when, when};
    ASSERT_EQ(::utime(path.c_str(), &t), 0) << path;
}

TEST(DamagedStateFiles, AreTakenAsMissingAndNamedOnRow25) {
    Outside outside;
    outside.dir.write("PresBand.DAT", "\"40-SSB.BND\"\r\n");
    struct Case {
        const char* file;
        std::string bytes;  // what the file holds; "->" a link out of the folder, "/" a folder
        const std::string& screen;  // the first question of the start
        int row, col;
        const char* note;  // row 25, empty when nothing is told
    };
    const std::string long_band = std::string(300, '4') + ".BND";
    const Case cases[] = {
        {"ClubName.DAT", "", enter_club, 10, 23, "Unreadable ClubName.DAT: asked again"},
        {"ClubName.DAT", "\"Club\x1b[2J\"\r\n", enter_club, 10, 23,
         "Unreadable ClubName.DAT: asked again"},
        {"ClubName.DAT", "/", enter_club, 10, 23, "Unreadable ClubName.DAT: asked again"},
        {"PresBand.DAT", "", accept_club, 13, 31, "Unreadable PresBand.DAT: asked again"},
        {"PresBand.DAT", "\"40\"\r\n", accept_club, 13, 31, "Unreadable PresBand.DAT: asked again"},
        {"PresBand.DAT", "\"" + long_band + "\"\r\n", accept_club, 13, 31,
         "Unreadable PresBand.DAT: asked again"},
        {"PresBand.DAT", "\"../40-SSB.BND\"\r\n", accept_club, 13, 31,
         "Unreadable PresBand.DAT: asked again"},
        {"PresBand.DAT", "\"SSB.BND\"\r\n", accept_club, 13, 31,
         "Unreadable PresBand.DAT: asked again"},
        {"PresBand.DAT", "->", accept_club, 13, 31, "Unreadable PresBand.DAT: asked again"},
        {"StarTime.DAT", "", accept_club, 13, 31, "Unreadable StarTime.DAT: asked again"},
        {"StarTime.DAT", "noon\r\n", accept_club, 13, 31, "Unreadable StarTime.DAT: asked again"},
        {"StarTime.DAT", "99999\r\n", accept_club, 13, 31, "Unreadable StarTime.DAT: asked again"},
        {"ClockOfs.DAT", "", printer_question, 10, 26, "Unreadable ClockOfs.DAT: asked again"},
        // Not damaged: cut to what the club name screen holds.
        {"ClubName.DAT", "\"" + std::string(100, 'C') + "\"\r\n", printer_question, 10, 26, ""},
        {"StarTime.DAT", "1e-05\r\n", printer_question, 10, 26, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " holding '" + c.bytes.substr(0, 20) + "'");
        LoggerRun r;
        r.contest();
        const std::string path = r.m.tmp.file(c.file);
        fs::remove(path);
        if (c.bytes == "->")
            fs::create_symlink(outside.path(c.file), path);
        else if (c.bytes == "/")
            fs::create_directory(path);
        else
            r.m.tmp.write(c.file, c.bytes);
        r.m.keys.pause(0.5);
        r.run();
        EXPECT_FALSE(r.ended_by) << r.m.dump();
        EXPECT_FALSE(r.m.tmp.exists("err-log.dat"));
        EXPECT_EQ(r.m.at(c.row, c.col, c.screen.size()), c.screen) << r.m.dump();
        EXPECT_EQ(r.m.row(25), fit(c.note, 80));
        EXPECT_LE(r.st().club_name.size(), 40u);
    }
    EXPECT_EQ(outside.dir.read("PresBand.DAT"), "\"40-SSB.BND\"\r\n");
}

TEST(DamagedStateFiles, TheSetUpMendsThemAndNoFileOutsideTheListingIsLoggedInto) {
    // The band file name that lost its ".BND": the band is asked for, and the contact goes to a
    // band file that the sort program and the export find.
    LoggerRun r;
    r.contest();
    r.m.tmp.write("PresBand.DAT", "\"40\"\r\n");
    r.m.tmp.write("ClockOfs.DAT", "");
    r.m.keys.pause(0.5).type("Y").pause(0.5).type("40ssb\r").pause(1).type("QQ7XY\r5aon\r");
    r.m.keys.pause(1);
    r.run();
    EXPECT_EQ(r.m.tmp.read("PresBand.DAT"), "\"40-SSB.BND\"\r\n");
    EXPECT_EQ(r.m.tmp.read("ClockOfs.DAT"), "0\r\n");
    EXPECT_EQ(r.band().substr(0, 17), "QQ7XY   5A-ON    ");
    EXPECT_FALSE(r.m.tmp.exists("40"));
    // The next start finds everything whole: the questions, nothing on row 25.
    LoggerRun next;
    next.m.dir = ContestDir(r.m.tmp.path());
    r.logger.reset();
    next.m.keys.pause(0.5);
    next.run();
    EXPECT_EQ(next.m.at(10, 26, printer_question.size()), printer_question);
    EXPECT_EQ(next.m.row(25), std::string(80, ' '));
}

TEST(BandFileLink, ALinkOutOfTheFolderIsNeverLoadedOrWrittenThrough) {
    Outside outside;
    const std::string other_log = record("QQ1AA", "1A-ON", "10:00");
    outside.dir.write("40-SSB.BND", other_log);
    LoggerRun r;
    r.contest();
    fs::create_symlink(outside.path("40-SSB.BND"), r.m.tmp.file("40-SSB.BND"));
    std::string asked, note;
    r.resume().pause(1).then([&] {
        asked = r.m.row(10);
        note = r.m.row(25);
    });
    r.m.keys.type("20cw\r").pause(1).type("QQ7XY\r5aon\r").pause(1);
    r.run();
    EXPECT_NE(asked.find("Enter Band & Mode for current operation:"), std::string::npos) << asked;
    EXPECT_EQ(note, fit("40-SSB.BND is no file of this folder: choose another band", 80));
    EXPECT_EQ(outside.dir.read("40-SSB.BND"), other_log);
    EXPECT_EQ(r.band("20-CW.BND").substr(0, 8), "QQ7XY   ");
    EXPECT_FALSE(r.m.tmp.exists("err-log.dat"));
    EXPECT_EQ(r.m.tmp.read("PresBand.DAT"), "\"20-CW.BND\"\r\n");
    // The link is no band of this contest: the listing leaves it out.
    EXPECT_EQ(r.m.tmp.read("DIR-FILE").find("40-SSB"), std::string::npos);
}

TEST(LostStartTime, IsRebuiltFromTheEarliestFirstContactAndDatedThen) {
    // 40-SSB began at 18:01 on the first day; 20-CW at 02:00, after midnight. Their files were
    // last written at 06:00 on the second day.
    const std::time_t second_day_6 = 1'750'917'600;  // 2025-06-26 06:00 UTC
    LoggerRun r;
    r.contest();
    fs::remove(r.m.tmp.file("StarTime.DAT"));
    r.m.write_records("40-SSB.BND",
                      {record("QQ1AA", "1A-ON", "18:01"), record("QQ2BB", "2A-ON", "05:59")});
    r.m.write_records("20-CW.BND", {record("QQ3CC", "3A-QC", "02:00")});
    set_mtime(r.m.tmp.file("40-SSB.BND"), second_day_6);
    set_mtime(r.m.tmp.file("20-CW.BND"), second_day_6);
    r.listing();
    r.m.keys.pause(0.5);
    r.run();
    // No set-up: the start-up questions, with the word on row 25.
    EXPECT_EQ(r.m.at(10, 26, printer_question.size()), printer_question) << r.m.dump();
    EXPECT_EQ(r.m.row(25), fit("Lost StarTime.DAT: start 18:01 taken from the first contact", 80));
    EXPECT_EQ(r.m.tmp.read("StarTime.DAT"), "64860\r\n");
    EXPECT_EQ(fs::last_write_time(r.m.tmp.file("StarTime.DAT")).time_since_epoch(),
              fs::last_write_time(r.m.tmp.file("40-SSB.BND")).time_since_epoch() -
                  std::chrono::seconds(11 * 3600 + 59 * 60));
    EXPECT_DOUBLE_EQ(r.st().start_time, 64860);
}

TEST(LostStartTime, ADamagedOneWithContactsIsRebuiltToo) {
    LoggerRun r;
    r.contest();
    r.m.tmp.write("StarTime.DAT", "");
    r.records("40-SSB.BND", {record("QQ1AA", "1A-ON", "12:00")});
    r.m.keys.pause(0.5);
    r.run();
    EXPECT_EQ(r.m.row(25),
              fit("Unreadable StarTime.DAT: start 12:00 taken from the first contact", 80));
    EXPECT_EQ(r.m.tmp.read("StarTime.DAT"), "43200\r\n");
}

TEST(LostStartTime, TheStartTimeFollowsTheFirstContact) {
    // The contact is on disk first; a start time that cannot be written then is asked about,
    // and dropping it keeps the contact (the next start rebuilds the start from it).
    LoggerRun r;
    r.contest();
    fs::remove(r.m.tmp.file("StarTime.DAT"));
    fs::create_directory(r.m.tmp.file(".StarTime.DAT.tmp"));
    std::string refused, band_then;
    r.resume().pause(1).type("QQ7XY\r5aon\r").pause(1).then([&] {
        refused = r.m.row(25);
        band_then = r.band();
    });
    r.m.keys.key(Key::escape).pause(1);
    r.run();
    EXPECT_EQ(refused.substr(0, 34), "Disk error: StarTime.DAT NOT saved");
    EXPECT_EQ(band_then.substr(0, 8), "QQ7XY   ");
    EXPECT_EQ(r.band().substr(0, 8), "QQ7XY   ");  // dropping the start time keeps the contact
}

TEST(BandListing, AMissingOrDamagedListingIsMadeAfreshAndTheContestGoesOn) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
        bool written;  // whether a new listing can be on disk afterwards
    };
    const Case cases[] = {
        {"missing", [](const std::string& p) { fs::remove(p); }, true},
        {"empty", [](const std::string& p) { fs::resize_file(p, 0); }, true},
        {"not a listing", [](const std::string& p) { std::ofstream(p) << "x,y\r\nz"; }, true},
        {"a folder", [](const std::string& p) { fs::remove(p), fs::create_directory(p); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoggerRun r;
        r.contest();
        r.records("40-SSB.BND", {record("QQ1AA", "1A-ON", "10:00")});
        r.records("20-CW.BND",
                  {record("QQ2BB", "2A-ON", "10:05"), record("QQ3CC", "3A-ON", "10:06")});
        c.damage(r.m.tmp.file("DIR-FILE"));
        std::string main_screen, choices;
        r.resume().pause(1).then([&] { main_screen = r.m.dump(); });
        // The band prompt, the other place the listing is read, twice over.
        r.m.keys.fkey(3).pause(0.5).type("Y").pause(1).then([&] { choices = r.m.dump(); });
        r.m.keys.enter().pause(1).type("QQ7XY\r5aon\r").pause(1);
        r.run();
        EXPECT_FALSE(r.ended_by);
        EXPECT_FALSE(r.m.tmp.exists("err-log.dat"));
        EXPECT_NE(main_screen.find(" Contact "), std::string::npos) << main_screen;
        EXPECT_NE(main_screen.find("20-CW           2"), std::string::npos) << main_screen;
        EXPECT_NE(choices.find("20-CW        2 Cont."), std::string::npos) << choices;
        EXPECT_EQ(r.band().substr(22, 8), "QQ7XY   ");
        if (c.written)
            EXPECT_TRUE(parse_band_listing(r.m.tmp.read("DIR-FILE")).well_formed());
        else
            EXPECT_TRUE(fs::is_directory(r.m.tmp.file("DIR-FILE")));
    }
}

TEST(BandListing, AListingTheDiskRefusesAtTheStartIsToldOnce) {
    LoggerRun r;
    r.contest();
    r.records("20-CW.BND", {record("QQ2BB", "2A-ON", "10:05")});
    fs::remove(r.m.tmp.file("DIR-FILE"));
    fs::create_directory(r.m.tmp.file(".DIR-FILE.tmp"));  // the rewrite cannot be made
    std::string asked, after_drop, next_prompt;
    r.resume().pause(1).then([&] { asked = r.m.row(25); });
    r.m.keys.key(Key::escape).pause(1).then([&] { after_drop = r.m.dump(); });
    r.m.keys.type("QQ7XY\r5aon\r").pause(1).then([&] { next_prompt = r.m.row(25); });
    r.run();
    EXPECT_EQ(asked.substr(0, 30), "Disk error: DIR-FILE NOT saved") << asked;
    // Dropped: the listing made in memory serves, and the next prompt does not ask again.
    EXPECT_NE(after_drop.find("20-CW           1"), std::string::npos) << after_drop;
    EXPECT_EQ(next_prompt.substr(0, 16), " F1=Help  F2=Log") << next_prompt;
    EXPECT_EQ(r.band().substr(0, 8), "QQ7XY   ");
}

}  // namespace
}  // namespace vt::test
