// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/failure.h"
#include "logger_fixture.h"

namespace vt::test {
namespace {

const std::vector<std::string> three = {record("QQ1AA", "2A-ON", "10:00"),
                                        record("QQ2BB", "3A-QC", "10:05"),
                                        record("QQ3CC", "1D-MB", "10:10")};

// A resumed 40-SSB contest of three contacts, answered "Y" to the printer question.
void with_printer(LoggerRun& r, const std::string& club = "Test Club") {
    r.contest("40-SSB.BND", club);
    r.records("40-SSB.BND", three);
    r.m.keys.type("Y");
}

// The printed lines with the clock time of work-sheet lines (columns 50-57) masked: it is
// read when the line is printed, so a wait for the operator moves it, and with it the
// average (columns 70-74) when asked.
std::vector<std::string> printed(const LoggerRun& r, bool mask_average = false) {
    std::vector<std::string> lines = r.m.printer.lines();
    for (std::string& l : lines) {
        if (l.size() < 57 || l[51] != ':' || l[54] != ':') continue;
        l.replace(49, 8, 8, '#');
        if (mask_average && l.size() >= 74) l.replace(69, 5, 5, '#');
    }
    return lines;
}

// The printer switch as the key line shows it.
std::string key_line_printer(const LoggerRun& r) {
    std::string row = r.m.row(25);
    size_t at = row.find("Printer|");
    return at == std::string::npos ? "" : row.substr(at + 8, 3);
}

TEST(WorkSheet, PageHeaderAndContactLine) {
    LoggerRun r;
    with_printer(r);
    r.m.keys.type("\r").pause(1).type("QQ4DD\r").pause(1).type("12aon\r").pause(1);
    r.run();
    const std::vector<std::string> want = {
        "",  // the printer test's empty line
        std::string(35, ' ') + "Test Club",
        std::string(29, ' ') + "log work sheet for 40-SSB",
        "",
        "         Contact   Call Sign      Class          Time GMT       Average Speed",
        "",
        "",
        "             4      QQ4DD         12A-ON         ########                1",
    };
    EXPECT_EQ(printed(r), want);
    EXPECT_EQ(r.m.printer.raw.substr(0, 2), "\r\n");
    // The busy messages are gone once the output is out.
    EXPECT_EQ(r.m.at(13, 4, 14), " Last Contact ");
}

TEST(WorkSheet, ClubNameCentredOnTheFirstHeaderLine) {
    struct Case {
        const char* club;
        size_t blanks;
    } cases[] = {{"Test Club", 35}, {"Twenty Characters Ab", 29}, {"", 39}};
    for (const Case& c : cases) {
        LoggerRun r;
        with_printer(r, c.club);
        r.m.keys.type("\r").pause(1);
        r.run();
        ASSERT_GE(r.m.printer.lines().size(), 2u) << c.club;
        EXPECT_EQ(r.m.printer.lines()[1], std::string(c.blanks, ' ') + c.club) << c.club;
    }
}

TEST(WorkSheet, NewPageHeaderAfterFiftyLines) {
    LoggerRun r;
    with_printer(r);
    r.m.keys.type("\r").pause(1).fkey(5).pause(1);  // quiet, and quicker
    for (int i = 0; i < 51; ++i)
        r.m.keys.type("QA" + std::to_string(i) + "\r").pause(0.5).type("1aon\r").pause(0.5);
    r.run();
    const std::vector<std::string> lines = r.m.printer.lines();
    // The test line, a header of six lines, 50 contact lines, the extra line feed and its line
    // end, a new header, and the 51st contact.
    ASSERT_EQ(lines.size(), 1u + 6 + 50 + 2 + 6 + 1);
    EXPECT_EQ(lines[7].substr(0, 14), "             4");
    EXPECT_EQ(lines[56].substr(0, 14), "            53");
    EXPECT_EQ(lines[57], "");
    EXPECT_EQ(lines[58], "");
    EXPECT_EQ(lines[59], std::string(35, ' ') + "Test Club");
    EXPECT_EQ(lines[65].substr(0, 14), "            54");
    const size_t page_end = r.m.printer.raw.find("\r\n\n\r\n");
    ASSERT_NE(page_end, std::string::npos);
    // The full page is handed over at once (a spooler prints it as a job), not at the end.
    ASSERT_EQ(r.m.printer.handed_over.size(), 1u);
    EXPECT_EQ(r.m.printer.handed_over[0], page_end + 5);
}

// Where the printer fails: the keys that lead there, the send that fails (counted from the
// start, the test line being 1 and the page header 2-21), the keys after it until the
// call-sign prompt is back, and the colours the fault message takes (those of the step under
// way).
struct Place {
    const char* name;
    std::function<void(FakeKeyboard&)> before;
    int failing_send;
    std::function<void(FakeKeyboard&)> after;
    int fg, bg, mono_fg, mono_bg;
    const char* band;  // where the next contact goes
    int records;       // in that band file after it
};

void nothing(FakeKeyboard&) {}

std::vector<Place> places() {
    return {
        {"printer test", [](FakeKeyboard& k) { k.pause(1); }, 1,
         [](FakeKeyboard& k) { k.type("\r").pause(1); }, 15, 0, 15, 0, "40-SSB.BND", 4},
        // The second header line, while the busy message is still up.
        {"page header", [](FakeKeyboard& k) { k.type("\r").pause(1); }, 6, nothing, 7, 4, 0, 7,
         "40-SSB.BND", 4},
        // The call sign of the line, in the middle of it.
        {"work-sheet line",
         [](FakeKeyboard& k) {
             k.type("\r").pause(1).type("QQ4DD\r").pause(1).type("12aon\r").pause(1);
         },
         25, nothing, 7, 4, 0, 7, "40-SSB.BND", 5},
        {"band printer check",
         [](FakeKeyboard& k) {
             k.type("\r").pause(1).fkey(3).pause(1).type("Y").pause(1).type("20cw\r").pause(1);
         },
         22, nothing, 12, 0, 15, 0, "20-CW.BND", 1},
    };
}

const std::string fault_message =
    "  Printer has lost power or is out of paper.  Check and <ENTER> to cont.  ";

TEST(PrinterFailure, EachFailureAtEachPlaceInBothBuilds) {
    for (const Place& place : places()) {
        for (bool mono : {false, true}) {
            // The same keys on a printer that never fails: what a recovered run must print.
            LoggerRun dry(mono);
            with_printer(dry);
            place.before(dry.m.keys);
            place.after(dry.m.keys);
            dry.m.keys.type("QQ9ZZ\r").pause(1).type("4aon\r").pause(1);
            dry.run();

            for (int code :
                 {failure::device_timeout, failure::device_fault, failure::out_of_paper}) {
                const std::string what =
                    std::string(place.name) + (mono ? " mono " : " ") + std::to_string(code);
                const bool timeout = code == failure::device_timeout;
                if (!timeout) {
                    // The fault message stays until a key.
                    LoggerRun wait(mono);
                    with_printer(wait);
                    wait.m.printer.fail_at(place.failing_send, code);
                    place.before(wait.m.keys);
                    wait.run();
                    EXPECT_EQ(wait.m.at(13, 4, fault_message.size()), fault_message) << what;
                    const Cell& cell = wait.m.screen.cell(13, 6);
                    EXPECT_EQ(cell.fg, mono ? place.mono_fg : place.fg) << what;
                    EXPECT_EQ(cell.bg, mono ? place.mono_bg : place.bg) << what;
                }

                // After a fault the operator's key; then a contact.
                LoggerRun r(mono);
                with_printer(r);
                r.m.printer.fail_at(place.failing_send, code);
                place.before(r.m.keys);
                if (!timeout) r.m.keys.type("\r").pause(1);
                place.after(r.m.keys);
                r.m.keys.type("QQ9ZZ\r").pause(1).type("4aon\r").pause(1);
                r.run();
                ASSERT_FALSE(r.ended_by) << what << "\n" << r.m.dump();

                const std::string band = r.m.tmp.read(place.band);
                EXPECT_EQ(band.size(), 22u * place.records) << what;
                if (band.size() >= 22) {
                    EXPECT_EQ(band.substr(band.size() - 22, 8), "QQ9ZZ   ") << what;
                }
                EXPECT_EQ(r.log().file_name(), place.band) << what;
                EXPECT_EQ(r.log().next_number(), place.records + 1) << what;
                if (std::string(place.band) != "40-SSB.BND") {
                    EXPECT_EQ(r.band().size(), 66u) << what;
                }
                EXPECT_EQ(r.m.at(13, 4, 14), " Last Contact ") << what;

                if (timeout) {
                    EXPECT_EQ(r.st().printer_on, false) << what;
                    EXPECT_EQ(key_line_printer(r), "OFF") << what;
                    // Only the colour build marks the title bar, and not for the printer test.
                    const bool marked = !mono && place.failing_send != 1;
                    EXPECT_EQ(r.m.at(1, 1, 3), marked ? "OFF" : "   ") << what;
                } else {
                    // The failed item is sent again and the output goes on as if nothing had
                    // happened.
                    EXPECT_EQ(r.st().printer_on, true) << what;
                    EXPECT_EQ(printed(r, true), printed(dry, true)) << what;
                    EXPECT_EQ(r.m.at(13, 4, 14), " Last Contact ") << what;
                }
            }
        }
    }
}

TEST(PrinterFailure, PaperOutAgainAndAgainUntilThePrinterTakesIt) {
    auto keys = [](LoggerRun& r) {
        with_printer(r);
        r.m.keys.type("\r").pause(1).type("QQ4DD\r").pause(1).type("12aon\r").pause(1);
    };
    LoggerRun once;
    keys(once);
    once.run();

    // The call sign fails, and fails again when it is sent again after the first key.
    LoggerRun second;
    keys(second);
    second.m.printer.fail_at(25, failure::out_of_paper);
    second.m.printer.fail_at(26, failure::out_of_paper);
    second.m.keys.type("\r").pause(1);
    second.run();
    EXPECT_EQ(second.m.at(13, 4, fault_message.size()), fault_message);

    LoggerRun r;
    keys(r);
    r.m.printer.fail_at(25, failure::out_of_paper);
    r.m.printer.fail_at(26, failure::out_of_paper);
    r.m.keys.type("\r").pause(1).type("\r").pause(1);
    r.run();
    EXPECT_EQ(printed(r), printed(once));
    EXPECT_EQ(r.st().printer_on, true);
    EXPECT_EQ(r.m.at(13, 4, 14), " Last Contact ");
}

// The next call, typed while the work-sheet line prints, does not answer the fault: it waits,
// whole, for the call-sign field, and the key pressed once the message is up answers it.
TEST(PrinterFailure, KeysTypedBeforeTheFaultAreKeptForTheNextCall) {
    LoggerRun r;
    with_printer(r);
    r.m.printer.fail_at(25, failure::out_of_paper);
    std::string asked;
    r.m.keys.type("\r").pause(1).type("QQ4DD\r").pause(1).type("12aon\rQQ5EE").pause(1).then([&] {
        asked = r.m.at(13, 4, fault_message.size());
    });
    r.m.keys.type("\r").pause(1).type("\r5aon\r").pause(1);
    r.run();
    EXPECT_EQ(asked, fault_message);
    const std::string band = r.band();
    ASSERT_GE(band.size(), 22u);
    EXPECT_EQ(band.substr(band.size() - 22), "QQ5EE   5A-ON    12:00") << r.m.dump();
}

// While the fault message waits for its key, the clock runs on as in every printer wait,
// and the message stays whole.
TEST(PrinterFailure, TheClockRunsOnWhileTheFaultMessageWaits) {
    LoggerRun r;
    with_printer(r);
    r.m.printer.fail_at(25, failure::out_of_paper);
    std::string clock_then, clock_later, message_later;
    r.m.keys.type("\r").pause(1).type("QQ4DD\r").pause(1).type("12aon\r").pause(1).then(
        [&] { clock_then = r.m.at(11, 20, 8); });
    r.m.keys.pause(3).then([&] {
        clock_later = r.m.at(11, 20, 8);
        message_later = r.m.at(13, 4, fault_message.size());
    });
    r.m.keys.type("\r").pause(1);
    r.run();
    EXPECT_EQ(message_later, fault_message);
    EXPECT_NE(clock_then, clock_later);
}

// The logger on a real work-sheet file printer at `target`.
struct FileTargetRun {
    LoggerRun r;
    FilePrinter printer;
    Platform platform;
    FileTargetRun(const std::string& target, bool mono = false)
        : printer(target), platform{r.m.screen, r.m.display, r.m.keys, r.m.speaker,
                                    r.m.clock,  printer,     r.m.dir,  r.m.programs} {
        r.logger.emplace(platform, mono ? mono_variant() : color_variant());
        r.contest();
        r.records("40-SSB.BND", three);
    }
};

TEST(PrinterTarget, OneThatFailsForGoodIsSwitchedOffWithTheReason) {
    // Short fixed paths, so that the whole reason fits row 13 wherever the tests run
    // ("/nonexistent" is the folder a Debian system keeps missing on purpose).
    for (bool mono : {false, true}) {
        for (const std::string& target : {std::string("/nonexistent/ws.txt"), std::string("/")}) {
            const std::string what = target + (mono ? " mono" : "");
            const std::string reason = target == "/" ? "is a folder" : "no such folder";
            // At the start-up: the reason stays up at the clock question, the log loads.
            FileTargetRun t(target, mono);
            LoggerRun& r = t.r;
            std::string at_clock_question;
            r.m.keys.type("Y").pause(1).then([&] { at_clock_question = r.m.row(13); });
            r.m.keys.type("\r").pause(1).type("QQ9ZZ\r").pause(1).type("4aon\r").pause(1);
            r.run();
            ASSERT_FALSE(r.ended_by) << what << "\n" << r.m.dump();
            EXPECT_NE(at_clock_question.find("Printer off: file:" + target + ": " + reason),
                      std::string::npos)
                << what << "\n"
                << at_clock_question;
            EXPECT_EQ(r.st().printer_on, false) << what;
            EXPECT_EQ(key_line_printer(r), "OFF") << what;
            EXPECT_EQ(r.band().size(), 4 * 22u) << what;

            // F7 while logging: the reason for a moment, then logging goes on, the keys
            // typed meanwhile kept.
            FileTargetRun f7(target, mono);
            LoggerRun& k = f7.r;
            std::string told;
            k.resume().pause(1).fkey(7).pause(0.3).then([&] { told = k.m.row(13); });
            k.m.keys.type("QQ9ZZ\r").pause(4).type("4aon\r").pause(1);
            k.run();
            ASSERT_FALSE(k.ended_by) << what << "\n" << k.m.dump();
            EXPECT_NE(told.find("Printer off: file:" + target), std::string::npos) << what << "\n"
                                                                                   << told;
            EXPECT_EQ(k.st().printer_on, false) << what;
            EXPECT_EQ(key_line_printer(k), "OFF") << what;
            EXPECT_EQ(k.band().size(), 4 * 22u) << what << "\n" << k.m.dump();
        }
    }
}

TEST(PrinterTarget, AFaultThatStaysLetsEscGoOnWithoutThePrinter) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    FileTargetRun t("/dev/full");
    LoggerRun& r = t.r;
    std::string row13, row14;
    // ENTER tries again and fails again; ESC goes on.
    r.m.keys.type("Y").pause(1).type("\r").pause(1).then([&] {
        row13 = r.m.row(13);
        row14 = r.m.row(14);
    });
    r.m.keys.key(Key::escape).pause(1).type("\r").pause(1).type("QQ9ZZ\r").pause(1);
    r.m.keys.type("4aon\r").pause(1);
    r.run();
    ASSERT_FALSE(r.ended_by) << r.m.dump();
    EXPECT_EQ(row13.substr(3, fault_message.size()), fault_message);
    EXPECT_EQ(row14.substr(3, 61), "  file:/dev/full: disk full.  <ESC> switches the printer off ");
    EXPECT_EQ(r.st().printer_on, false);
    EXPECT_EQ(key_line_printer(r), "OFF");
    EXPECT_EQ(r.band().size(), 4 * 22u);
}

}  // namespace
}  // namespace vt::test

namespace vt::test {
namespace {

// A printer that takes nothing, on the main screen: its busy message stands while the clock
// runs on, F7 switches it off at once (the message goes with it), and the keys typed while it
// waited go on into the call-sign field.
TEST(PrinterStall, MainScreenRunsOnAndF7SwitchesItOffAtOnce) {
    struct Case {
        const char* what;
        bool printer_from_start;  // "Y" at the printer question, then a contact is logged
        const char* message;
    } cases[] = {
        {"page header after F7", false,
         "Printer problem.  Check it is ON, SELECTED, PLUGED IN etc. You have 30 Sec"},
        {"work-sheet line", true,
         "Printing.  If message stays check printer or it will be taken off-line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoggerRun r;
        r.contest();
        r.records("40-SSB.BND", three);
        auto stall = [&] { r.m.printer.stalled = true; };
        if (c.printer_from_start) {
            r.m.keys.type("Y\r").pause(1).type("QQ4DD\r12AON").then(stall).type("\r");
        } else {
            r.resume().pause(1).then(stall).fkey(7);
        }
        double stalled_at = 0, off_at = 0;
        std::string message, clock_shown, clock_now;
        r.m.keys.then([&] { stalled_at = r.m.clock.steady_seconds(); }).pause(4).then([&] {
            message = r.m.at(13, 4, std::string(c.message).size());
            clock_shown = r.m.at(11, 20, 8);
            clock_now = r.m.clock.time_text();
        });
        r.m.keys.type("QQ9").fkey(7).then([&] { off_at = r.m.clock.steady_seconds(); });
        r.run();
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(clock_shown, clock_now);
        EXPECT_LT(off_at - stalled_at, 10);
        EXPECT_EQ(key_line_printer(r), "OFF");
        EXPECT_EQ(r.m.row(13).find(c.message), std::string::npos);
        EXPECT_EQ(r.m.at(11, 41, 3), "QQ9");
        EXPECT_EQ(r.band().size(), (c.printer_from_start ? 4u : 3u) * 22);
    }
}

}  // namespace
}  // namespace vt::test
