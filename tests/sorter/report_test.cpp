// SPDX-License-Identifier: GPL-3.0-or-later
// The printer checklist, the printed report, printer failures and the closing menu.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/failure.h"
#include "base/format.h"
#include "base/timebase.h"
#include "tests/sorter/sorter_fixture.h"

namespace vt::test {
namespace {

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (auto& l : lines) out += l + "\n";
    return out;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// 103 contacts over three pages: area AA, then QQ running across the first page break, WW,
// and ZZ starting on the first line of page 3. They were logged in another order than the one
// printed, so the Nbr column is out of order.
std::vector<std::string> three_page_fixture() {
    std::vector<std::string> sorted = {"AA1A", "AA2B", "AA3C"};
    auto add = [&](const std::string& prefix, int n) {
        for (int j = 0; j < n; ++j)
            sorted.push_back(prefix + char('A' + j / 26) + char('A' + j % 26));
    };
    add("QQ1", 60);
    add("WW1", 37);
    for (const char* z : {"ZZ1A", "ZZ2B", "ZZ3C"}) sorted.push_back(z);
    std::vector<std::string> records;
    for (int k = 1; k <= 103; ++k) {
        std::string section = k % 2 ? "2A-ON" : "15F-SCV";
        std::string time = two_digits(k % 24) + ":" + two_digits(k % 60);
        records.push_back(record(sorted[(k * 37) % 103], section, time));
    }
    return records;
}

std::string golden_path(const std::string& name) {
    return (std::filesystem::path(__FILE__).parent_path() / "golden" / name).string();
}

TEST(SortReport, ThreePagesMatchTheGoldenReport) {
    SortRun r;
    r.contest("Test Club");
    r.band("40-SSB.BND", three_page_fixture());
    r.choose("40-ssb").type("\r2");
    r.run();
    ASSERT_TRUE(r.returned);
    std::string got = join_lines(r.m.printer.lines());
    const std::string path = golden_path("report_103.txt");
    if (std::getenv("VT_WRITE_GOLDEN")) std::ofstream(path, std::ios::binary) << got;
    std::ifstream f(path, std::ios::binary);
    std::stringstream want;
    want << f.rdbuf();
    EXPECT_EQ(got, want.str());
    // Every line ends in CR LF.
    EXPECT_EQ(count_of(r.printed(), "\n"), count_of(r.printed(), "\r\n"));
}

TEST(SortReport, PagesFollowTheContactCount) {
    const std::pair<int, int> cases[] = {{1, 1}, {50, 1}, {51, 2}, {100, 2}, {101, 3}};
    for (auto [contacts, pages] : cases) {
        SCOPED_TRACE(contacts);
        SortRun r;
        r.contest();
        r.band("40-SSB.BND", numbered_calls(contacts));
        r.choose().type("\r2");
        r.run();
        std::string n = std::to_string(pages);
        EXPECT_SCREEN_AT(r.m, 18, 20, "c)  That printer has at least " + n + " sheets of paper.");
        const std::string out = r.printed();
        EXPECT_EQ(count_of(out, "\f"), pages);
        EXPECT_EQ(count_of(out, "of " + n + " \r\n"), pages);
        EXPECT_EQ(count_of(out, "Page 1 of " + n + " "), 1);
        EXPECT_EQ(count_of(out, "Page " + n + " of " + n + " "), 1);
        EXPECT_EQ(count_of(out, "12:00\r\n"), contacts);
        // The last page holds the rest of the contacts, never an empty page.
        const std::string last = out.substr(out.rfind("Page " + n + " of"));
        EXPECT_EQ(count_of(last, "12:00\r\n"), contacts - 50 * (pages - 1));
        EXPECT_NE(
            out.find("    Total contacts logged = " + std::to_string(contacts) + " \r\n\f\r\n"),
            std::string::npos);
    }
}

TEST(SortReport, FourDigitRecordNumbersAndTheClosingLine) {
    SortRun r;
    r.contest();
    r.band("40-SSB.BND", numbered_calls(1234));
    r.choose().type("\r");
    r.run();
    EXPECT_SCREEN_AT(r.m, 8, 29, "Loading 1,234  QQ1234  ");
    EXPECT_NE(r.printed().find("1,234      QQ1234         2A-ON"), std::string::npos);
    // QQ1234 sorts between QQ1233 and QQ1235 and is printed as record 1,234.
    EXPECT_NE(r.printed().find("QQ1233"), std::string::npos);
    EXPECT_SCREEN_AT(r.m, 23, 2, std::string(26, ' ') + " 1234 ");
    EXPECT_SCREEN_AT(r.m, 24, 1, "Contacts printed" + std::string(32, ' '));
}

TEST(SortReport, ScreenWhilePrintingAndTheClosingMenu) {
    SortRun r;
    r.contest();
    r.band("40-SSB.BND", numbered_calls(3));
    r.choose().type("\r");
    r.run();
    const FakeMachine& m = r.m;
    // The sides of the checklist frame are drawn over the ends of these two lines.
    EXPECT_SCREEN_AT(m, 14, 11, "Make sure the following PRINTER housekeeping is in order...\xb1");
    EXPECT_SCREEN_AT(m, 20, 9,
                     "\xb1"
                     "ENTER> when all of above are OK or <ESC> for Mono VT program");
    EXPECT_SCREEN_AT(m, 11, 29, "Sort ended at ...12:00:");
    EXPECT_SCREEN_AT(m, 22, 2, std::string(78, ' '));
    EXPECT_EQ(m.screen.cell(22, 2).bg, 2);  // the alert bar
    EXPECT_SCREEN_AT(m, 23, 2, std::string(26, ' ') + " 3 Contacts printed" + std::string(32, ' '));
    EXPECT_EQ(m.row(25),
              " <1>. Print another log   <2>. Quit and exit   <3>. Re-run Vantrel Mono program ");
    const std::vector<ToneEvent> tones = {{2000, 5}, {2500, 5}, {3000, 5},
                                          {3500, 5}, {0, 0},    {0, 0}};
    EXPECT_EQ(m.speaker.events, tones);
}

TEST(SortReport, ClosingMenuChoices) {
    auto finish = [](const std::string& choice) {
        auto r = std::make_unique<SortRun>();
        r->contest();
        r->band("40-SSB.BND", numbered_calls(3));
        r->choose().type("\r" + choice);
        r->run();
        return r;
    };
    auto again = finish("1");
    EXPECT_FALSE(again->returned);
    EXPECT_SCREEN_AT(again->m, 13, 16, "Press F1 for Mono screen or F2 for Color screen");

    auto quit = finish("2");
    EXPECT_TRUE(quit->returned);
    EXPECT_EQ(quit->m.screen.foreground(), 15);
    EXPECT_EQ(quit->m.screen.background(), 0);

    auto mono = finish("3");
    ASSERT_TRUE(mono->ended_by.has_value());
    EXPECT_EQ(mono->ended_by->exec_path, "/fake/bin/VT-MONO");

    auto other = finish("x");
    EXPECT_TRUE(other->returned);
    EXPECT_EQ(other->m.screen.background(), 2);
}

TEST(SortReport, EscapeAtTheChecklistHandsBackWithoutPrinting) {
    SortRun r;
    r.contest();
    r.band("40-SSB.BND", numbered_calls(3));
    r.choose().key(Key::escape);
    r.run();
    ASSERT_TRUE(r.ended_by.has_value());
    EXPECT_EQ(r.ended_by->exec_path, "/fake/bin/VT-MONO");
    EXPECT_EQ(r.printed(), "");

    SortRun missing;
    missing.m.programs.available.clear();
    missing.contest();
    missing.band("40-SSB.BND", numbered_calls(3));
    missing.choose().key(Key::escape).type("x");
    missing.run();
    EXPECT_EQ(missing.failure(),
              "error 53 (file not found): VT-MONO not found: there is no Field Day band data in "
              "this folder");
    EXPECT_SCREEN_AT(missing.m, 13, 12,
                     "There is no Field Day band data on the default path \\ drive.");
}

TEST(SortReport, F2AtTheChecklistGoesBackToTheTitle) {
    SortRun r;
    r.contest();
    r.band("40-SSB.BND", numbered_calls(3));
    r.choose().fkey(2);
    r.run();
    EXPECT_EQ(r.m.screen.cell(1, 34).fg, 12);
    EXPECT_SCREEN_AT(r.m, 7, 22, "Enter Band-Mode for sorting...");
    EXPECT_EQ(r.printed(), "");
}

// A printer that takes a tick for every item, as a real one does.
class SlowPrinter : public FakePrinter {
  public:
    explicit SlowPrinter(FakeClock& c) : clock_(c) {}

  protected:
    void send(std::string_view bytes) override {
        clock_.advance(seconds_per_tick);
        FakePrinter::send(bytes);
    }

  private:
    FakeClock& clock_;
};

TEST(SortReport, F1DuringALongPrintoutGoesBackToTheTitle) {
    FakeMachine m;
    m.keys.keys_waiting = [] { return false; };
    m.tmp.write("ClubName.DAT", "\"Test Club\"\r\n");
    m.tmp.write("PresBand.DAT", "\"40-SSB.BND\"\r\n");
    m.write_records("40-SSB.BND", numbered_calls(200));
    SlowPrinter printer(m.clock);
    Platform platform{m.screen, m.display, m.keys, m.speaker, m.clock, printer, m.dir, m.programs};
    Sorter sorter(platform);
    // F2 first picks the colour set; F1 comes once the printout is under way (the four tones
    // before it take 1.1 s, and the printout looks at the keyboard once a tick).
    m.keys.fkey(2).type("\r\r").pause(1.15).fkey(1);
    EXPECT_THROW(sorter.run(), ScriptDone);
    EXPECT_EQ(m.screen.cell(1, 34).fg, 2);  // the title again, in the monochrome set
    EXPECT_SCREEN_AT(m, 7, 22, "Enter Band-Mode for sorting...");
    const std::string out = printer.raw;
    EXPECT_NE(out.find("Page 1 of 4"), std::string::npos);
    EXPECT_EQ(out.find("Total contacts logged"), std::string::npos);  // abandoned
}

// A printer that breaks down with a failure no rule of the program knows (a device I/O error)
// when it is sent `text`: the run ends with the progress line of that contact still on screen.
class BreaksOnText : public FakePrinter {
  public:
    explicit BreaksOnText(std::string text) : text_(std::move(text)) {}

  protected:
    void send(std::string_view bytes) override {
        if (bytes == text_) throw Failure(failure::device_io_error, "printer broke");
        FakePrinter::send(bytes);
    }

  private:
    std::string text_;
};

TEST(SortReport, ProgressLineStandsOnTheBackgroundAfterTheReversedCall) {
    struct Case {
        const char* what;
        int fkey;           // the colour set picked at the question
        std::string call;   // the contact whose printer line breaks
        std::string shown;  // row 23 from column 25
    };
    // QQ1 to QQ60 sort as QQ1, QQ10 ... QQ19, QQ2, ...: QQ2 is the 12th line and QQ55 the 51st,
    // the first of page 2, after the page heading shown in the reversed colours.
    const std::vector<Case> cases = {
        {"first line, monochrome", 1, "QQ1     ", "Printing..    1   QQ1     "},
        {"a later line, monochrome", 1, "QQ2     ", "Printing..    2   QQ2     "},
        {"a later line, colour", 2, "QQ2     ", "Printing..    2   QQ2     "},
        {"first line of page 2, colour", 2, "QQ55    ", "Printing..   55   QQ55    "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMachine m;
        m.keys.keys_waiting = [] { return false; };
        m.keys.grace_seconds = 3;  // for the tones after the last key
        m.tmp.write("ClubName.DAT", "\"Test Club\"\r\n");
        m.tmp.write("PresBand.DAT", "\"40-SSB.BND\"\r\n");
        m.write_records("40-SSB.BND", numbered_calls(60));
        BreaksOnText printer(c.call);
        Platform platform{m.screen, m.display, m.keys, m.speaker,
                          m.clock,  printer,   m.dir,  m.programs};
        Sorter sorter(platform);
        m.keys.fkey(c.fkey).type("\r\r");
        EXPECT_THROW(sorter.run(), EndProgram);
        const SortColours set = c.fkey == 1 ? mono_colours() : colour_screen_colours();
        EXPECT_SCREEN_AT(m, 25, 30, "error  57 detected      ");
        EXPECT_SCREEN_AT(m, 23, 25, c.shown);
        for (int col = 25; col <= 34; ++col) {  // "Printing.."
            EXPECT_EQ(m.screen.cell(23, col).fg, set.heading) << col;
            EXPECT_EQ(m.screen.cell(23, col).bg, set.background) << col;
        }
        for (int col = 35; col <= 42; ++col) {  // the record number and three blanks
            EXPECT_EQ(m.screen.cell(23, col).fg, set.accent) << col;
            EXPECT_EQ(m.screen.cell(23, col).bg, set.background) << col;
        }
        for (int col = 43; col <= 50; ++col) {  // the call in reverse
            EXPECT_EQ(m.screen.cell(23, col).fg, set.background) << col;
            EXPECT_EQ(m.screen.cell(23, col).bg, set.bright & 7) << col;
        }
    }
}

TEST(SortPrinterFailures, TimeOutEndsTheRunOnAKey) {
    for (int nth : {1, 200}) {  // at the printer test, and in the middle of the printout
        SCOPED_TRACE(nth);
        SortRun r;
        r.contest();
        r.band("40-SSB.BND", numbered_calls(60));
        r.m.printer.fail_at(nth, failure::device_timeout);
        // A key typed before the message is up is not its answer.
        r.choose().type("\ry").pause(1).type("x");
        r.run();
        EXPECT_NE(r.failure().find("error 24 (device time-out)"), std::string::npos);
        EXPECT_SCREEN_AT(r.m, 23, 10, "Printer was not restored before time-out. <ENTER> to quit");
        EXPECT_EQ(r.m.speaker.events.back(), (ToneEvent{0, 0}));
    }
}

// With no printer set there is nothing to put right: the time-out says how to have the list.
TEST(SortPrinterFailures, WithNoPrinterSetTheTimeOutSaysWhy) {
    struct Case {
        std::string problem, row_24;
    };
    const Case cases[] = {
        {"", "No printer is set: VT_PRINTER=file:PATH puts the list in a file"},
        {"VT_PRINTER=lp0 is no printer", "VT_PRINTER=lp0 is no printer"},
    };
    for (const auto& c : cases) {
        SortRun r;
        r.contest();
        r.band("40-SSB.BND", numbered_calls(3));
        r.m.printer.set = false;
        r.m.printer.problem = c.problem;
        r.m.printer.fail_always = failure::device_timeout;
        r.choose().type("\r").pause(1);
        r.run();
        EXPECT_SCREEN_AT(r.m, 23, 10, "Printer was not restored before time-out. <ENTER> to quit");
        EXPECT_SCREEN_AT(r.m, 24, 10, c.row_24) << r.m.dump();
    }
}

// A fault or paper-out is told while it lasts, and what failed is sent again: the report goes
// out once, whole, as on a printer that never failed.
TEST(SortPrinterFailures, FaultOrPaperOutIsToldAndWhatFailedSentAgain) {
    SortRun clean;
    clean.contest();
    clean.band("40-SSB.BND", numbered_calls(60));
    clean.choose().type("\r2");
    clean.run();
    const std::string whole = clean.printed();
    ASSERT_EQ(whole.substr(0, 4), "\r\n\r\n");

    for (int code : {failure::device_fault, failure::out_of_paper}) {
        for (int nth : {1, 2, 300}) {
            SCOPED_TRACE(std::to_string(code) + " at send " + std::to_string(nth));
            SortRun r;
            r.contest();
            r.band("40-SSB.BND", numbered_calls(60));
            r.m.printer.fail_at(nth, code);
            // Keys typed while the printer is retried are dropped: wait out the retry first.
            r.choose().type("\r").pause(5).type("2");
            r.run();
            ASSERT_TRUE(r.returned);
            EXPECT_EQ(r.printed(), whole);
            EXPECT_SCREEN_AT(r.m, 23, 29, "60 Contacts printed");
        }
    }

    // A printer that stays out of paper for a while: told on the screen until it takes the
    // output again, then the report goes on where it stopped.
    SortRun r;
    r.contest();
    r.band("40-SSB.BND", numbered_calls(60));
    std::string during, after;
    r.choose().type("\r").pause(0.5).then([&] { r.m.printer.fail_always = failure::out_of_paper; });
    r.m.keys.pause(3).then([&] {
        during = r.m.row(22) + "\n" + r.m.row(24);
        r.m.printer.fail_always.reset();
    });
    r.m.keys.pause(3).then([&] { after = r.m.row(22); }).type("2");
    r.run();
    ASSERT_TRUE(r.returned);
    EXPECT_NE(during.find("PRINTER IS EITHER NOT SELECTED OR OUT OF PAPER"), std::string::npos)
        << during;
    EXPECT_NE(during.find("Trying again every second"), std::string::npos) << during;
    EXPECT_EQ(after.find("PRINTER IS"), std::string::npos) << after;
    EXPECT_EQ(r.printed(), whole);
}

// A printer that takes nothing: the printing frame and its message stand while it waits, F1
// and F2 act at once, and keys pressed meanwhile are not taken as the answer to the time-out.
TEST(SortPrinterStall, MessageStandsAndFunctionKeysActAtOnce) {
    SortRun r;
    r.contest();
    r.band("40-SSB.BND", numbered_calls(3));
    r.m.printer.stalled = true;
    std::string during;
    double stalled_at = 0, title_at = 0;
    r.choose().type("\r").then([&] { stalled_at = r.m.clock.steady_seconds(); }).pause(2);
    r.m.keys.then([&] { during = r.m.row(23); }).fkey(2).then([&] {
        title_at = r.m.clock.steady_seconds();
    });
    r.run();
    EXPECT_NE(during.find("PRINTER IS EITHER NOT SELECTED OR OUT OF PAPER"), std::string::npos)
        << during;
    EXPECT_LT(title_at - stalled_at, 5);
    EXPECT_EQ(r.m.screen.cell(1, 34).fg, 12);  // the title again, in the colour-screen set
    EXPECT_SCREEN_AT(r.m, 7, 22, "Enter Band-Mode for sorting...");
}

TEST(SortPrinterStall, KeysPressedWhileItWaitsDoNotAnswerTheTimeOut) {
    SortRun r;
    r.contest();
    r.band("40-SSB.BND", numbered_calls(3));
    r.m.printer.stalled = true;
    r.choose().type("\r").pause(3).type("a\r").pause(35);
    r.run();
    EXPECT_FALSE(r.returned);  // still waiting for a key
    EXPECT_SCREEN_AT(r.m, 23, 10, "Printer was not restored before time-out. <ENTER> to quit");
}

}  // namespace
}  // namespace vt::test
