// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "logger_fixture.h"

namespace vt::test {
namespace {

struct Text {
    int row, col;
    const char* text;
    int fg;
};

struct HelpCase {
    const char* name;
    bool mono;
    std::function<void(LoggerRun&)> reach;  // files and keys up to the open help
    std::vector<Text> shown;
    std::vector<Text> after_close;  // once any key has closed it (fg -1: not checked)
    int window_top, window_bottom;  // after the close
};

void on_contest(LoggerRun& r) {
    r.contest();
    r.records("40-SSB.BND", {record("QQ1AA", "2A-ON", "10:00"), record("QQ7XY", "3A-QC", "10:05")});
}

void check(const LoggerRun& r, const std::vector<Text>& texts, const std::string& what) {
    for (const Text& t : texts) {
        EXPECT_EQ(r.m.at(t.row, t.col, std::string(t.text).size()), t.text)
            << what << " row " << t.row << "\n"
            << r.m.dump();
        if (t.fg >= 0) {
            EXPECT_EQ(r.m.screen.cell(t.row, t.col).fg, t.fg) << what << " row " << t.row;
        }
    }
}

const char* const press_exit = "Press any key to exit Help";
const std::string blank_row(80, ' ');

std::vector<HelpCase> help_cases() {
    std::vector<Text> call_sign = {
        {16, 23, "Call Sign entry Help information", 10},
        {18, 5, "Call signs are all converted to uppercase.  The only restriction is the", 15},
        {19, 5, "use of Portable or Mobile extenders such as QQ7XY/P etc. Since the dupe", 15},
        {20, 5, "checking relies on exact matches, and since signing portable and mobile", 15},
        {21, 5, "during Vantrel is sporatic at best, we do not support (callsign/P) etc.", 15},
        {23, 15, ">> Use <HELP> as call sign for more information. <<", 10},
        {24, 27, press_exit, 12},
        {15, 3, "\xCC\xCD\xCD", 13},
    };
    std::vector<Text> edit = {
        {17, 30, "EDIT Help screen", 10},
        {19, 7, "To locate a CallSign for edit, simply preceed the search key with", 15},
        {20, 7, "a  <* >.  Example  <* VE4> will return every match that contains", 15},
        {21, 7, "your search key of VE4.  If the displayed match is your choice, ", 15},
        {22, 7, "press <Y> to enter the edit mode.  A <N> or <ENTER> will continue", 15},
        {23, 7, "looking for the next VE4 match etc.  F1 during this will return Help.", 15},
        {24, 27, press_exit, 10},
    };
    std::vector<Text> detailed = {
        {11, 7, "F1 KEY at ANY Input request will return relivant HELP for the entry.", 15},
        {12, 7, "F2  Displays Page One of LOG.  Any key will continue.  ESC to abort.", 15},
        {13, 7, "F3  Allows you to change any operating Band/s during the VT contest.", 15},
        {14, 7, "F4  Allows operator to enter the TIME Change Module to update clock.", 15},
        {15, 7, "F5  Toggle sound effects ON / OFF. Bottom line shows current status.", 15},
        {16, 7, "F6  Will KILL the last contact entered.   Confirmation  is required.", 15},
        {17, 7, "F7  Toggle the printer output ON/OFF.  Line 25 shows current status.", 15},
        {18, 7, "<LOG>  As Call allows user to start Log review at any contact point.", 15},
        {19, 7, "<END>  As the Call Sign Quits this program and allows a exit to DOS. ", 15},
        {20, 7, "<SORTVT> As the Call Sign will run the Logging Sort  / Print module.", 15},
        {21, 7, "<EDIT>  As Call returns Help on using Wildcard Search / Edit module.", 15},
        {22, 7, "<*==>   As Call where === is search Key locating occurances of <==>.", 15},
        // The second frame puts the left bar back over the leading blanks.
        {11, 3, "\xBA", -1},
        {22, 3, "\xBA", -1},
    };
    std::vector<Text> main_screen = {{10, 4, " Contact ", -1}, {11, 40, "\x1A", -1}};
    std::vector<Text> band_lines = {
        {16, 25, "BAND Change Help information", 14},
        {18, 6, "You can change Bands at will during the Contest without loosing", 15},
        {19, 6, "any data already logged.  You are first prompted to accept or change", 15},
        {20, 6, "the Club name.  <ENTER> will keep existing name.  After the name you", 15},
        {21, 6, "will be asked for the Band and Mode.  This must follow the following", 15},
    };

    auto with = [](std::vector<Text> a, const std::vector<Text>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto mono_fg = [](std::vector<Text> t) {
        // Every role but normal and background is bright white in the monochrome build.
        for (Text& x : t)
            if (x.fg > 7 && x.fg != 14) x.fg = 15;
        return t;
    };
    std::vector<Text> mono_edit = mono_fg(edit);
    for (Text& t : mono_edit)
        if (t.col == 7) t.fg = 7;

    return {
        {"call-sign help from the prompt", false,
         [](LoggerRun& r) {
             on_contest(r);
             r.resume().pause(1).type("QQ5").pause(1).fkey(1);
         },
         call_sign, with(main_screen, {{11, 41, "________", -1}}), 8, 24},
        {"call-sign help, mono", true,
         [](LoggerRun& r) {
             on_contest(r);
             r.resume().pause(1).pause(1).fkey(1);
         },
         mono_fg(call_sign), main_screen, 8, 24},
        {"class/section help from the entry",
         false,
         [](LoggerRun& r) {
             on_contest(r);
             r.resume().pause(1).type("QQ5EE\r").pause(1).fkey(1);
         },
         {
             {16, 25, "Class-Section HELP information", 10},
             {18, 10, "Entry must have CLASS first I:E [5A] etc.  A hyphen is always", 7},
             {19, 10, "added automaticaly between the Class and Section while being ", 7},
             {20, 10, "typed.  For CRRL log checks, please try and use the Section ", 7},
             {21, 10, "ID list supplied by your Field Day co-ordinator.", 7},
             {23, 27, press_exit, 7},
         },
         // The entry goes on; row 15 keeps the frame's top edge, rows 16-24 are blank.
         {{11, 60, "\x1A", -1},
          {15, 3, "\xCC", -1},
          {16, 1, blank_row.c_str(), -1},
          {24, 1, "                          ", -1}},
         8,
         24},
        {"band change help on the first start",
         false,
         [](LoggerRun& r) { r.m.keys.pause(1).fkey(1); },
         with(band_lines,
              {{22, 6, "format. <xx-mode> where xx is the band and <mode> is the mode. IE 40-SSB",
                15},
               {24, 25, press_exit, 10}}),
         {{10, 23, "Enter your Clubs Name for the log.", -1}},
         9,
         24},
        {"band change help, mono",
         true,
         [](LoggerRun& r) { r.m.keys.pause(1).fkey(1); },
         with(band_lines,
              {{22, 6, "format. <xx-mode> where xx is the band and <mode> is the mode.   ", 15},
               {23, 6, "IE 40-SSB.  Note: The hyphen between band - mode is added automaticaly.",
                15},
               {24, 25, press_exit, 15}}),
         {{10, 23, "Enter your Clubs Name for the log.", -1}},
         9,
         24},
        {"clock set help at the start-up questions",
         false,
         [](LoggerRun& r) {
             on_contest(r);
             r.m.keys.pause(1).fkey(1);
         },
         {
             {16, 27, "Clock Set HELP Menu", 10},
             {18, 10, "This program requires exclusive use of 24 hour time format such as", 7},
             {19, 10, "15:00 for 3:00 pm etc. The time screen will display HH:MM:SS where", 7},
             {20, 10, "HH=Hours, MM=Minutes, and SS= Seconds. There is no need to enter", 14},
             {20, 49, "There is no need to enter", 7},
             {21, 10, "the : separators.  The time entered is not actually set until you", 7},
             {22, 10, "press <ENTER>.  NOTE: <ESC> will abort time entry if time is OK.", 7},
             {24, 25, press_exit, 7},
             {15, 3, "\xCC", 7},
         },
         {{10, 26, "Do you have a PRINTER connected?  Y/", -1}, {14, 1, "          ", -1}},
         8,
         16},
        {"clock set help, mono",
         true,
         [](LoggerRun& r) {
             on_contest(r);
             r.m.keys.pause(1).fkey(1);
         },
         {{16, 27, "Clock Set HELP Menu", 15},
          {20, 10, "HH=Hours, MM=Minutes, and SS= Seconds. ", 15}},
         {{10, 26, "Do you have a PRINTER connected?  Y/", -1}},
         8,
         16},
        {"edit help by EDIT", false,
         [](LoggerRun& r) {
             on_contest(r);
             r.resume().pause(1).type("EDIT\r");
         },
         edit, main_screen, 8, 24},
        {"edit help by F1 in the search", false,
         [](LoggerRun& r) {
             on_contest(r);
             r.resume().pause(1).type("*QQ\r").pause(1).fkey(1);
         },
         edit, main_screen, 8, 24},
        {"edit help, mono", true,
         [](LoggerRun& r) {
             on_contest(r);
             r.resume().pause(1).type("*CALL\r");
         },
         mono_edit, main_screen, 8, 24},
        {"log help from the review's start prompt",
         false,
         [](LoggerRun& r) {
             on_contest(r);
             r.resume().pause(1).type("LOG\r").pause(1).fkey(1);
         },
         {
             {16, 30, "LOG Help screen", 10},
             {18, 5, "You can view any portion of the Log during the Contest. To view the", 15},
             {19, 5, "log type LOG as a CallSign.  When prompted for starting point you can", 15},
             {20, 5, "enter a starting point which will then display in pages of 10 all the", 15},
             {21, 5, "contacts from the most recent contact down to the first station worked.", 15},
             {22, 5, "The <ESC> key will abort the display listing.", 15},
             {24, 27, press_exit, 10},
         },
         // Back in the review: its frame drawn again in the prompt's colour, the prompt waits.
         {{11, 15, "Enter start point for log display or <ENTER> for all", -1},
          {24, 3, "\xC8\xCD", 10},
          {20, 3, "\xBA", 10}},
         8,
         24},
        {"detailed help by HELP", false,
         [](LoggerRun& r) {
             on_contest(r);
             r.resume().pause(1).type("HELP\r");
         },
         with(detailed, {{23, 28, "Press any key to exit Help", 14},
                         {9, 28, "Detailed HELP Information", 14}}),
         main_screen, 8, 24},
        {"detailed help, mono", true,
         [](LoggerRun& r) {
             on_contest(r);
             r.resume().pause(1).type("HELP\r");
         },
         with(detailed, {{24, 30, " Press any key to Exit ", 14},
                         {9, 30, " M O R E    H E L P ", 14},
                         {23, 4, "                                        ", -1}}),
         main_screen, 8, 24},
    };
}

TEST(HelpScreens, ShownWhereReachedAndClosedBackToIt) {
    for (const HelpCase& c : help_cases()) {
        LoggerRun open(c.mono);
        c.reach(open);
        open.m.keys.pause(1);
        open.run();
        check(open, c.shown, std::string(c.name) + " (open)");

        LoggerRun closed(c.mono);
        c.reach(closed);
        closed.m.keys.pause(1).type("x").pause(1);
        closed.run();
        check(closed, c.after_close, std::string(c.name) + " (closed)");
        EXPECT_EQ(closed.m.screen.window_top(), c.window_top) << c.name;
        EXPECT_EQ(closed.m.screen.window_bottom(), c.window_bottom) << c.name;
        EXPECT_FALSE(closed.ended_by) << c.name;
    }
}

TEST(HelpScreens, ProgramErrorHelpEndsTheProgramOnAnyKey) {
    // A function key armed by the call-sign prompt must end it too, not lead back into a
    // program that has just failed.
    for (int key : {int('x'), Key::f2, Key::f6}) {
        LoggerRun r;
        on_contest(r);
        r.resume().pause(1).type("MAKERROR\r").pause(1);
        r.run();
        EXPECT_EQ(r.m.at(16, 30, 18), "PROGRAM ERROR Help");
        EXPECT_EQ(r.m.at(18, 5, 72),
                  "now be two new files on your disk.  ERR-LOG.DAT and ER-SCREN.DAT.  These");
        EXPECT_EQ(r.m.at(22, 5, 60),
                  "will be forwarded for your assistance.     THANK YOU.  QQ9ZZ");
        EXPECT_EQ(r.m.at(24, 25, 28), "Press any key to END program");

        LoggerRun end;
        on_contest(end);
        end.resume().pause(1).type("MAKERROR\r").pause(1).key(key).pause(1);
        end.run();
        ASSERT_TRUE(end.ended_by) << key;
        EXPECT_EQ(end.m.at(25, 1, 24), "          Program ERROR ") << key;
        EXPECT_EQ(end.m.at(16, 30, 4), "    ") << key;  // the help window cleared
        EXPECT_EQ(end.band().size(), 44u) << key;
        // Told again after the terminal is given back, with where the report is.
        EXPECT_EQ(end.ended_by->exit_status, 1);
        const std::string folder = end.m.dir.absolute_path();
        EXPECT_EQ(end.ended_by->message,
                  "program error 5 (illegal function call); the screen is saved in " + folder +
                      "/ER-SCREN.DAT and the error noted in " + folder + "/err-log.dat");
    }
}

}  // namespace
}  // namespace vt::test
