// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "logger_fixture.h"

namespace vt::test {
namespace {

// No contest is set up beforehand, so the scripted keys must come in the order the logger asks:
// club, band, then call and section of a contact. A question added or moved would shift every
// later answer.
TEST(ContestFlow, FirstStartToFirstContactDuplicateAndQuit) {
    for (bool mono : {false, true}) {
        LoggerRun r(mono);
        r.m.keys.type("Test Radio Club\r").type("40ssb\r");  // club, then band 40-SSB
        r.m.keys.type("qq7xy\r").type("5aon\r");             // first contact
        // The call was first typed in lower case and now comes in upper case. It must still count
        // as a duplicate, so the match cannot depend on case.
        r.m.keys.type("QQ7XY\r").pause(1).type("\r");        // a duplicate, any key
        r.m.keys.type("END\r").type("Y");
        r.run();
        EXPECT_TRUE(r.returned) << mono << "\n" << r.m.dump();
        EXPECT_EQ(r.m.tmp.read("ClubName.DAT"), "\"Test Radio Club\"\r\n");
        EXPECT_EQ(r.m.tmp.read("PresBand.DAT"), "\"40-SSB.BND\"\r\n");
        // A record is 22 bytes with no line end: the call padded to 8, the section to 9 and the
        // time in 5. Comparing the whole file also proves that the duplicate added nothing.
        EXPECT_EQ(r.band(), "QQ7XY   5A-ON    12:00");
        EXPECT_TRUE(r.m.tmp.exists("StarTime.DAT"));
        // One record is stored, so the next number is 1 + 1 = 2; a logged duplicate would make it
        // 3.
        EXPECT_EQ(r.log().next_number(), 2);
        EXPECT_EQ(r.logger->farewell(),
                  "logging ended: 1 contact on 40-SSB, 1 on all bands; "
                  "the log is in " +
                      r.m.dir.absolute_path());
    }
}

TEST(ContestFlow, ResumeGivesNextNumberLastContactAndDuplicate) {
    LoggerRun r;
    r.contest();
    r.records("40-SSB.BND", {record("QQ1AA", "2A-ON", "10:00"), record("QQ2BB", "3A-QC", "10:05"),
                             record("QQ3CC", "1D-MB", "10:10")});
    r.resume().pause(2);
    r.run();
    // The number follows from the records already in the band file: three of them give 3 + 1 = 4,
    // shown right-aligned in five columns.
    EXPECT_EQ(r.log().next_number(), 4);
    EXPECT_EQ(r.m.at(11, 5, 5), "    4");
    EXPECT_EQ(r.m.at(13, 20, 5), "10:10");
    EXPECT_EQ(r.m.at(13, 41, 8), "QQ3CC   ");
    EXPECT_EQ(r.m.at(10, 4, 9), " Contact ");

    // A run of its own, with QQ3CC as the only record, so the duplicate must be shown as contact
    // 1, its place in this file.
    LoggerRun again;
    again.contest();
    again.records("40-SSB.BND", {record("QQ3CC", "1D-MB", "10:10")});
    again.resume().type("QQ3CC\r").pause(1);
    again.run();
    EXPECT_EQ(again.m.at(15, 27, 27), " PRESS <ENTER> TO CONTINUE ");
    EXPECT_EQ(again.m.at(13, 5, 4), "   1");
    EXPECT_EQ(again.m.at(13, 41, 5), "QQ3CC");
}

// The main screen and the quit question in both builds: the colour build's roles and the
// monochrome build's reverse video and bright white.
TEST(ContestFlow, MainScreenColoursOfBothBuilds) {
    struct Cell {
        int row, col;
        const char* text;
        int fg, bg, mono_fg, mono_bg;
    } cells[] = {
        {1, 5, " > > > >   T.O.R.V.E.", 15, 4, 0, 7},
        {3, 37, " by ", 11, 0, 15, 0},
        {4, 30, " Brannoch QQ9ZZ ", 11, 0, 15, 0},
        {6, 36, "Test Club", 14, 0, 15, 0},
        {7, 29, " is now logging ", 11, 0, 15, 0},
        {7, 45, "40-SSB ", 15, 0, 15, 0},
        {9, 2, "\xC9\xCD\xCD", 13, 0, 15, 0},
        {10, 4, " Contact ", 15, 4, 0, 7},
        {10, 59, " Class/Sect ", 15, 4, 0, 7},
        {11, 5, "    2", 15, 0, 15, 0},
        {12, 3, "\xCB\xCD", 13, 0, 15, 0},
        {13, 20, "10:00", 11, 0, 15, 0},
        {13, 41, "QQ1AA   ", 11, 0, 15, 0},
        {16, 30, "Other Bands  / Contacts", 14, 0, 14, 0},
        {18, 30, "Grand Total       2", 14, 0, 15, 0},
        {25, 1, " F1=Help  F2=Log", 15, 4, 0, 7},
    };
    for (bool mono : {false, true}) {
        LoggerRun r(mono);
        r.contest();
        r.records("40-SSB.BND", {record("QQ1AA", "2A-ON", "10:00")});
        // The same call on another band is a separate contact. One record on each band makes the
        // Grand Total 2, while 40-SSB's own next number is also 2.
        r.m.write_records("20-CW.BND", {record("QQ1AA", "2A-ON", "10:00")});
        r.listing();
        r.resume().pause(0.5);
        r.run();
        for (const Cell& c : cells) {
            const std::string text = c.text;
            EXPECT_EQ(r.m.at(c.row, c.col, text.size()), text) << mono << "\n" << r.m.dump();
            // Each character's cell is checked, blanks included, so a colour that stops partway
            // through a text fails too.
            for (int i = 0; i < static_cast<int>(text.size()); ++i) {
                auto cell = r.m.screen.cell(c.row, c.col + i);
                EXPECT_EQ(cell.fg, mono ? c.mono_fg : c.fg) << mono << " " << c.text;
                EXPECT_EQ(cell.bg, mono ? c.mono_bg : c.bg) << mono << " " << c.text;
            }
        }
        EXPECT_EQ(r.m.screen.border(), 0);
    }
    for (bool mono : {false, true}) {
        LoggerRun r(mono);
        r.contest();
        // The script ends with the question unanswered, so the checks below see the screen while
        // it still stands.
        r.resume().pause(0.5).type("END\r").pause(0.5);
        r.run();
        EXPECT_EQ(r.m.at(11, 22, 27), "   Quit and Exit to DOS Y/N");
        // The text starts at column 22 with three blanks, so column 25 holds its first letter.
        EXPECT_EQ(r.m.screen.cell(11, 25).fg, mono ? 15 : 12) << mono;
        // This frame corner is 13 on the colour build's main screen and turns 12 here. In
        // monochrome it is 15 on both screens.
        EXPECT_EQ(r.m.screen.cell(9, 2).fg, mono ? 15 : 12) << mono;
        EXPECT_EQ(r.m.screen.border(), 7) << mono;
        // Any key but Y: the border goes back and the main screen comes again.
        LoggerRun back(mono);
        back.contest();
        back.resume().pause(0.5).type("END\r").pause(0.5).type("n").pause(0.5);
        back.run();
        EXPECT_EQ(back.m.screen.border(), 0) << mono;
        EXPECT_EQ(back.m.at(10, 4, 9), " Contact ") << mono;
    }
}

}  // namespace
}  // namespace vt::test
