// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "base/failure.h"
#include "logger_fixture.h"
#include "logger_test_access.h"

namespace vt::test {
namespace {

// A function key served while the error trap plays its alert continues where the key says,
// as it would at any other wait; the run goes on and ends by the script.
TEST(ErrorTrap, AFunctionKeyDuringTheRefusedClockAlertContinues) {
    struct Case {
        int fkey;
        const char* then;  // the keys that finish what the function key began
        std::function<bool(LoggerRun&)> went_on;
    } cases[] = {
        // The clock set again, left with ESC: back at the call sign.
        {4, "\x1b", [](LoggerRun& r) { return r.m.at(10, 4, 9) == " Contact "; }},
        // ... and a time refused again there, from inside the key's own clock set.
        {4, "44\r\x1b", [](LoggerRun& r) { return r.m.at(10, 4, 9) == " Contact "; }},
        {5, "", [](LoggerRun& r) { return r.switch_shown("Sound") == "OFF"; }},
        {7, "", [](LoggerRun& r) { return r.st().printer_on && !r.m.printer.raw.empty(); }},
        // The kill question, answered N: the contact stays.
        {6, "n", [](LoggerRun& r) { return r.log().next_number() == 2; }},
        // Help, then the clock set screen again.
        {1, "x", [](LoggerRun& r) { return r.m.at(13, 28, 25) == "F1 for HELP <ESC> to quit"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fkey);
        LoggerRun r;
        r.contest();
        r.records("40-SSB.BND", {record("QQ1AA", "1A-ON", "10:00")});
        // 44 hours is refused: the rising alert plays, and the key comes in during it.
        r.resume()
            .pause(0.5)
            .fkey(4)
            .pause(0.5)
            .type("44\r")
            .fkey(c.fkey)
            .pause(1)
            .type(c.then)
            .pause(1);
        EXPECT_NO_THROW(r.run());
        EXPECT_FALSE(r.ended_by.has_value()) << r.m.dump();
        EXPECT_FALSE(r.m.tmp.exists("err-log.dat"));
        EXPECT_TRUE(c.went_on(r)) << r.m.dump();
    }
}

// The report of a failure the disk gave, as the error trap makes it once a file failed.
struct Reported {
    LoggerRun r;
    TextScreen help;      // the screen while the help is up
    std::string message;  // told on standard error at the end
};
void report(Reported& rep, const Failure& f) {
    rep.r.contest();
    rep.r.m.keys.pause(1).then([&rep] { rep.help = rep.r.m.screen; }).type("x");
    try {
        LoggerTestAccess::error_report(*rep.r.logger, f);
    } catch (const EndProgram& e) {
        rep.message = e.message;
    }
}

TEST(ErrorReport, AFileFailureNamesTheFileAndTheReason) {
    Reported rep;
    report(rep, Failure(failure::disk_full, "40-SSB.BND", ENOSPC));
    LoggerRun& r = rep.r;
    // The crash line is as it always was; the file and the reason are in the log, on the
    // screen and in the last message.
    EXPECT_EQ(r.m.row(25).substr(0, 38), "          Program ERROR  61  detected.");
    const std::string log = r.m.tmp.read("err-log.dat");
    EXPECT_EQ(log.substr(0, 12), "Error  61 at");
    EXPECT_EQ(log.substr(log.size() - 39), " on 06-24-1990: disk full: 40-SSB.BND\r\n");
    EXPECT_EQ(r.m.at(13, 3, 24), "61 disk full: 40-SSB.BND");
    const std::string folder = r.m.dir.absolute_path();
    EXPECT_EQ(rep.message, "program error 61 disk full: 40-SSB.BND; the screen is saved in " +
                               folder + "/ER-SCREN.DAT and the error noted in " + folder +
                               "/err-log.dat");
}

TEST(ErrorReport, TheHelpSaysWhichOfTheTwoFilesAreOnTheDisk) {
    struct Case {
        bool log_blocked, screen_blocked;
        const char* row18;
        const char* row21;
    } cases[] = {
        {false, false, "now be two new files on your disk.  ERR-LOG.DAT and ER-SCREN.DAT.  These",
         "I would appreciate a disk containing these two files.  A no cost upgrade"},
        {false, true, "the two files is on your disk:  ERR-LOG.DAT.  ER-SCREN.DAT could not be",
         "I would appreciate a disk containing this file.  A no cost upgrade"},
        {true, false, "the two files is on your disk:  ER-SCREN.DAT.  ERR-LOG.DAT could not be",
         "I would appreciate a disk containing this file.  A no cost upgrade"},
        {true, true, "ERR-LOG.DAT nor ER-SCREN.DAT could be written (see above): your disk",
         "I would appreciate a note of them.  A no cost upgrade"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.log_blocked) + std::to_string(c.screen_blocked));
        Reported rep;
        LoggerRun& r = rep.r;
        // A folder in a file's place: the disk refuses that file alone.
        if (c.log_blocked) std::filesystem::create_directory(r.m.tmp.file("err-log.dat"));
        if (c.screen_blocked) std::filesystem::create_directory(r.m.tmp.file("ER-SCREN.DAT"));
        report(rep, Failure(failure::permission_denied, "ClubName.DAT", EACCES));
        EXPECT_EQ(rep.help.text(18, 5, 4 + static_cast<int>(std::string(c.row18).size())), c.row18);
        EXPECT_EQ(rep.help.text(21, 5, 4 + static_cast<int>(std::string(c.row21).size())), c.row21);
        if (c.log_blocked) {
            EXPECT_NE(r.m.row(10).find("err-log.dat could not be written (is a folder)"),
                      std::string::npos);
        }
        // The last message names only the files that were written.
        const std::string& m = rep.message;
        EXPECT_EQ(m.rfind("program error 70 permission denied: ClubName.DAT", 0), 0u) << m;
        EXPECT_EQ(m.find("saved in") != std::string::npos, !c.screen_blocked) << m;
        EXPECT_EQ(m.find("noted in") != std::string::npos, !c.log_blocked) << m;
    }
}

}  // namespace
}  // namespace vt::test
