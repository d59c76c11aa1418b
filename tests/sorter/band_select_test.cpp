// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, the title, the band listing, the band-mode prompt and the failure dispatcher.
#include <filesystem>

#include "base/failure.h"
#include "screen/frames.h"
#include "tests/sorter/sorter_fixture.h"

namespace vt::test {
namespace {

const std::string shade(1, cp437::shade);
std::string shades(int n) {
    return std::string(n, cp437::shade);
}

TEST(SortStartUp, TitleAndPromptInTheMonochromeSet) {
    SortRun r;
    r.contest("Radio Club!");  // L = 11: C1 = 32, C2 = 34
    r.band("40-SSB.BND", numbered_calls(3));
    r.m.keys.type("x");
    r.run();
    const FakeMachine& m = r.m;
    EXPECT_SCREEN_AT(m, 1, 32, shades(17));
    EXPECT_SCREEN_AT(m, 2, 31, " " + shades(2) + "Radio Club!" + shades(4) + " ");
    EXPECT_SCREEN_AT(m, 3, 25, shades(30));
    EXPECT_SCREEN_AT(m, 4, 25, shade + "  Sort Version:  06/11/89" + std::string(3, ' ') + shade);
    EXPECT_SCREEN_AT(
        m, 5, 25, shade + std::string(4, ' ') + "by Brannoch QQ9ZZ" + std::string(7, ' ') + shade);
    EXPECT_SCREEN_AT(m, 6, 25, shades(30));
    EXPECT_SCREEN_AT(m, 7, 22, "Enter Band-Mode for sorting...         <ENTER> = 40-SSB");
    EXPECT_EQ(m.screen.cell(1, 32).fg, 2);   // alert colour of the monochrome set
    EXPECT_EQ(m.screen.cell(2, 34).fg, 7);   // heading
    EXPECT_EQ(m.screen.cell(4, 28).fg, 15);  // accent
}

TEST(SortStartUp, AsksForTheColourSet) {
    SortRun r;
    r.contest();
    r.run();
    EXPECT_SCREEN_AT(r.m, 13, 16, "Press F1 for Mono screen or F2 for Color screen");
    EXPECT_EQ(r.m.screen.cell(13, 16).fg, 2);
    EXPECT_TRUE(r.m.tmp.exists("DIR-FILE.DAT"));
}

TEST(SortStartUp, F2PicksTheColourSetAndF1TheMonochromeOneEvenMidLine) {
    SortRun r;
    r.contest();
    r.band("40-SSB.BND", numbered_calls(3));
    r.m.keys.fkey(2);
    r.run();
    EXPECT_EQ(r.m.screen.cell(1, 34).fg, 12);
    EXPECT_EQ(r.m.screen.cell(7, 22).fg, 14);

    SortRun again;
    again.contest();
    again.m.keys.fkey(2).type("40-").fkey(1);
    again.run();
    EXPECT_EQ(again.m.screen.cell(1, 34).fg, 2);
    EXPECT_SCREEN_AT(again.m, 7, 52, std::string(9, ' '));  // the line begun is gone
}

TEST(SortStartUp, ClubNameTooLongForTheTitleIsCutToTheScreen) {
    SortRun r;
    const std::string club(100, 'C');
    r.contest(club);
    r.m.keys.type("x");
    r.run();
    EXPECT_EQ(r.m.row(1), shades(80));
    EXPECT_EQ(r.m.row(2), std::string(80, 'C'));
    EXPECT_SCREEN_AT(r.m, 7, 22, "Enter Band-Mode for sorting...");
}

TEST(SortListing, ShowsCountsTotalAndFolder) {
    SortRun r;
    r.contest();
    r.m.tmp.write("40-SSB.BND", std::string(1232, 'x'));        // 56 contacts
    r.m.tmp.write("20-CW.BND", std::string(22 * 3 + 11, 'x'));  // 3.5 rounds to 4 (even)
    r.m.keys.type("x");
    r.run();
    const FakeMachine& m = r.m;
    EXPECT_SCREEN_AT(m, 10, 20, "The Directory in use is ...");
    // The folder whole, or when it is too long for the row's 34 columns, "..." and its end.
    const std::string folder = m.dir.absolute_path();
    const std::string shown = m.row(10).substr(46);
    if (folder.size() <= shown.size()) {
        EXPECT_EQ(shown, folder + std::string(shown.size() - folder.size(), ' '));
    } else {
        EXPECT_EQ(shown, "..." + folder.substr(folder.size() - (shown.size() - 3)));
    }
    EXPECT_SCREEN_AT(m, 11, 31, "Valid Choices are:");
    EXPECT_SCREEN_AT(m, 13, 32, "Band   Contacts");
    EXPECT_SCREEN_AT(m, 14, 32, "20-CW       4");
    EXPECT_SCREEN_AT(m, 15, 32, "40-SSB     56");
    EXPECT_EQ(m.row(16), std::string(80, ' '));
    EXPECT_SCREEN_AT(m, 17, 32, "Total  =   60");
    EXPECT_TRUE(m.tmp.exists("DIR-FILE.DAT"));
    EXPECT_FALSE(m.tmp.exists("DIR-FILE"));  // the logging program's listing is not ours
}

TEST(SortListing, AFolderInTheListingsPlaceStillListsTheBandFiles) {
    SortRun r;
    r.contest();
    r.m.tmp.write("40-SSB.BND", std::string(22 * 5, 'x'));
    std::filesystem::create_directory(r.m.tmp.file("DIR-FILE.DAT"));
    r.m.keys.type("x");
    r.run();
    EXPECT_SCREEN_AT(r.m, 14, 32, "40-SSB      5") << r.m.dump();
    EXPECT_SCREEN_AT(r.m, 16, 32, "Total  =    5");
    EXPECT_TRUE(std::filesystem::is_directory(r.m.tmp.file("DIR-FILE.DAT")));
}

TEST(SortListing, NoBandFileShowsATotalOfNothing) {
    SortRun r;
    r.contest();
    r.m.keys.type("x");
    r.run();
    EXPECT_SCREEN_AT(r.m, 13, 32, "Band   Contacts");
    EXPECT_EQ(r.m.row(14), std::string(80, ' '));
    EXPECT_SCREEN_AT(r.m, 15, 32, "Total  =    0");
}

TEST(SortListing, MoreBandFilesThanOneColumnHoldsGoOnInASecond) {
    SortRun r;
    r.contest();
    const char* bands[] = {"10-CW",  "10-SSB", "15-CW",  "15-SSB", "160-CW", "20-CW", "20-DIG",
                           "20-SSB", "40-CW",  "40-DIG", "40-SSB", "6-SSB",  "80-CW"};
    for (const char* b : bands) r.m.tmp.write(std::string(b) + ".BND", std::string(22, 'x'));
    r.m.keys.type("x");
    r.run();
    const FakeMachine& m = r.m;
    EXPECT_SCREEN_AT(m, 14, 32, "10-CW       1");
    EXPECT_SCREEN_AT(m, 23, 32, "40-DIG      1");
    EXPECT_SCREEN_AT(m, 13, 48, "Band   Contacts");
    EXPECT_SCREEN_AT(m, 14, 48, "40-SSB      1");
    EXPECT_SCREEN_AT(m, 16, 48, "80-CW       1");
    EXPECT_SCREEN_AT(m, 25, 32, "Total  =   13");
    EXPECT_SCREEN_AT(m, 1, 34, shade);  // the screen did not scroll
}

TEST(SortPrompt, EnterAloneTakesTheDefault) {
    SortRun r;
    r.contest();
    r.band("40-SSB.BND", numbered_calls(3));
    r.choose();
    r.run();
    EXPECT_SCREEN_AT(r.m, 7, 52, "40-SSB");
    EXPECT_SCREEN_AT(r.m, 9, 29, "Total contacts =     3");
    EXPECT_EQ(r.m.speaker.events.front(), (ToneEvent{2000, 5}));
}

TEST(SortPrompt, EndInAnyCaseStops) {
    for (const char* word : {"end", "End", "END"}) {
        SortRun r;
        r.contest();
        r.choose(word);
        r.run();
        EXPECT_TRUE(r.returned) << word;
    }
    SortRun by_default;  // "END" is tested after the default replaced an empty entry
    by_default.contest("Test Club", "END.BND");
    by_default.choose();
    by_default.run();
    EXPECT_TRUE(by_default.returned);
}

TEST(SortPrompt, BackspaceMendsTheTypedName) {
    SortRun r;
    r.contest();
    r.band("20-CW.BND", numbered_calls(2));
    r.m.keys.type("x20-SX").key(Key::backspace).key(Key::backspace).type("CW\r");
    r.run();
    EXPECT_SCREEN_AT(r.m, 9, 29, "Total contacts =     2");
}

TEST(SortPrompt, NameTypedWithoutTheHyphenFindsTheBandFile) {
    struct Case {
        std::string typed;
        std::vector<std::pair<std::string, int>> files;  // band files and their contacts
        int loaded;                                      // contacts of the file sorted; 0: refused
        std::string shown;                               // the name on the prompt line when sorted
    };
    const std::vector<Case> cases = {
        {"20cw", {{"20-CW.BND", 2}}, 2, "20-cw"},
        {"20CW", {{"20-CW.BND", 2}}, 2, "20-CW"},
        {"160cw", {{"160-CW.BND", 4}, {"16-0CW.BND", 1}}, 4, "160-cw"},
        {"20-CW", {{"20-CW.BND", 2}}, 2, "20-CW"},
        {"20cw", {{"20cw.BND", 3}, {"20-CW.BND", 2}}, 3, "20cw "},  // as typed goes first
        {"6", {{"6.BND", 1}, {"6-.BND", 2}}, 1, "6 "},
        {"40ssb", {{"20-CW.BND", 2}}, 0, ""},  // no such band, and no file made for it
        {"cw20", {{"CW-20.BND", 2}, {"-CW20.BND", 2}}, 0, ""},
        {"20c-w", {{"20-C-W.BND", 2}}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SortRun r;
        r.contest();
        for (const auto& [file, contacts] : c.files) r.band(file, numbered_calls(contacts));
        r.choose(c.typed);
        r.run();
        if (c.loaded > 0) {
            EXPECT_SCREEN_AT(r.m, 7, 52, c.shown);
            EXPECT_SCREEN_AT(r.m, 9, 29, "Total contacts =     " + std::to_string(c.loaded));
        } else {
            EXPECT_SCREEN_AT(r.m, 25, 7, "Band file name < " + c.typed + " > was not found.");
            EXPECT_EQ(r.m.dir.names_with_extension("BND").size(), c.files.size());  // none made
        }
    }
}

TEST(SortPrompt, BandsThatCannotBeSortedAreRefusedAndKept) {
    struct Case {
        const char* what;
        std::string typed;
        std::string file;     // written before the run when not empty
        std::string content;  // its bytes
        std::string message;  // row 25 from column 1
    };
    const std::string not_found = " > was not found.  Try again or, <END> to quit";
    const std::vector<Case> cases = {
        {"no band file", "15-CW", "", "", "      Band file name < 15-CW" + not_found},
        {"a contact cut short", "15-CW", "15-CW.BND", std::string(21, 'Q'),
         "      Band file name < 15-CW" + not_found},
        {"an empty file found", "15-CW", "15-CW.BND", "",
         "      Band file name < 15-CW" + not_found},
        {"a path", "../15-CW", "", "", "      Band file name < ../15-CW" + not_found},
        {"a folder", "sub/x", "sub/x.BND", record("QQ1AB", "2A-ON", "12:00"),
         "      Band file name < sub/x" + not_found},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SortRun r;
        r.contest();
        std::filesystem::create_directory(r.m.tmp.file("sub"));
        if (!c.file.empty()) r.m.tmp.write(c.file, c.content);
        r.choose(c.typed);
        r.run();
        std::string row = r.m.row(25);
        EXPECT_EQ(row.substr(0, c.message.size()), c.message);
        EXPECT_EQ(r.m.screen.cell(25, 24).fg, 15);               // the name in the accent colour
        EXPECT_EQ(r.m.speaker.events.at(1), (ToneEvent{0, 0}));  // the beep
        if (c.file.empty()) {
            EXPECT_FALSE(r.m.tmp.exists("15-CW.BND"));
        } else {
            EXPECT_TRUE(r.m.tmp.exists(c.file));  // never deleted
            EXPECT_EQ(r.m.tmp.read(c.file), c.content);
        }
        EXPECT_FALSE(std::filesystem::exists(r.m.tmp.path() + "/../15-CW.BND"));
        // The prompt is asked again.
        EXPECT_SCREEN_AT(r.m, 7, 22, "Enter Band-Mode for sorting...");
    }
}

TEST(SortPrompt, MoreContactsThanTheLimitAreRefused) {
    SortRun r;
    r.contest();
    r.m.tmp.write("40-SSB.BND", std::string(22 * (max_contacts + 1), 'x'));
    r.choose();
    r.run();
    EXPECT_SCREEN_AT(r.m, 25, 3,
                     "Band file < 40-SSB > has over 9,999 contacts.  Try again or, <END> to quit");
    EXPECT_EQ(r.m.row(8), std::string(80, ' '));  // nothing loaded
}

TEST(SortFailures, MissingStateFilesEndOnAKey) {
    SortRun no_club;
    no_club.m.tmp.write("PresBand.DAT", "\"40-SSB.BND\"\r\n");
    no_club.m.keys.type("x");
    no_club.run();
    EXPECT_EQ(no_club.failure(),
              "error 53 (file not found): ClubName.DAT not found: the logging program has never "
              "been run in this folder");
    EXPECT_SCREEN_AT(no_club.m, 13, 5,
                     "The main Field Day program has never been run. Press any key to quit.");

    SortRun no_band;
    no_band.m.tmp.write("ClubName.DAT", "\"Test Club\"\r\n");
    no_band.m.keys.type("x");
    no_band.run();
    EXPECT_EQ(no_band.failure(),
              "error 53 (file not found): PresBand.DAT not found: there is no Field Day band "
              "data in this folder");
    EXPECT_SCREEN_AT(no_band.m, 13, 12,
                     "There is no Field Day band data on the default path \\ drive.");
    EXPECT_SCREEN_AT(no_band.m, 14, 30, "Press any key to quit.");
}

TEST(SortFailures, AnythingElseEndsWithTheFailureNumber) {
    SortRun r;
    r.contest("Test Club", "X");  // too short to lose its ".BND"
    r.m.keys.type("x");
    r.run();
    EXPECT_SCREEN_AT(r.m, 25, 30, "error  5 detected      ");
    EXPECT_EQ(r.failure(), "error 5 (illegal function call): band name too short");

    // The system's reason comes last.
    EXPECT_EQ(failure_text(Failure(failure::device_io_error, "40-SSB.BND", EISDIR)),
              "error 57 (device I/O error): 40-SSB.BND: Is a directory");
}

}  // namespace
}  // namespace vt::test
