// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/timebase.h"
#include "logger/error_trap.h"
#include "logger_fixture.h"
#include "tests/support/fake_radio.h"

namespace vt::test {
namespace {

// A resumed contest with `n` contacts on 40-SSB, the clock at `now`, the start at `start`.
std::unique_ptr<LoggerRun> contest_with(int n, double now, double start, double wait) {
    auto run = std::make_unique<LoggerRun>();
    LoggerRun& r = *run;
    r.contest("40-SSB.BND", "Test Club", start);
    std::vector<std::string> rows(n, record("QQ1AA", "1A-ON", "10:00"));
    for (int i = 0; i < n; ++i) rows[i] = record("Q" + std::to_string(i), "1A-ON", "10:00");
    r.records("40-SSB.BND", rows);
    r.m.clock.set(now);
    r.resume().pause(wait);
    return run;
}

std::string text_at(const TextScreen& s, int r, int c, size_t len) {
    return s.text(r, c, c + static_cast<int>(len) - 1);
}

TEST(RateDisplay, TimeSinceLastContact) {
    struct Case {
        double since;
        const char* minutes;  // row 14, columns 4-9
        const char* seconds;  // row 14, columns 10-11
        const char* average;  // row 14, columns 67-72
    } cases[] = {{5.5, "    0:", "05", "     5"},
                 {60, "    1:", "00", "    60"},
                 // A long stay in another screen: every whole minute is carried.
                 {3725, "   62:", "05", " 3,725"}};
    const Variant v = color_variant();
    for (const auto& c : cases) {
        TextScreen s;
        RateDisplay rate;
        rate.restart_timer(12 * 3600);
        rate.draw(s, v, 12 * 3600 + c.since, 0, 0);
        EXPECT_EQ(text_at(s, 14, 4, 6), c.minutes) << c.since;
        EXPECT_EQ(text_at(s, 14, 10, 2), c.seconds) << c.since;
        EXPECT_EQ(text_at(s, 14, 67, 6), c.average) << c.since;
        EXPECT_EQ(text_at(s, 13, 69, 9), " Average ");
    }
    // Past midnight the time goes on counting.
    TextScreen s;
    RateDisplay rate;
    rate.restart_timer(86400 - 10);
    rate.draw(s, v, 10, 0, 0);
    EXPECT_EQ(text_at(s, 14, 10, 2), "20");
}

TEST(RateDisplay, NothingOnRows13And14WithoutAContact) {
    auto run = contest_with(0, 12 * 3600, 11 * 3600, 3);
    auto& r = *run;
    r.run();
    // The main screen is up (the call-sign prompt), and still nothing on rows 13 and 14.
    EXPECT_SCREEN_AT(r.m, 10, 40, "Call Sign") << r.m.dump();
    EXPECT_SCREEN_AT(r.m, 25, 1, " F1=Help  F2=Log");
    EXPECT_SCREEN_AT(r.m, 13, 4, std::string(14, ' '));
    EXPECT_SCREEN_AT(r.m, 14, 4, std::string(20, ' '));
}

TEST(Projection, FirstHourBlankThenTextAndBar) {
    {
        auto run = contest_with(10, 12 * 3600 + 1800, 12 * 3600, 1);
        auto& r = *run;
        r.run();
        EXPECT_EQ(r.m.row(23), std::string(80, ' '));
    }
    {
        // 12 contacts in 3 hours project 96 for the day: the bar is 96 / 12.66 = 8 squares.
        auto run = contest_with(12, 15 * 3600, 12 * 3600, 0.5);
        auto& r = *run;
        r.run();
        EXPECT_SCREEN_AT(r.m, 23, 15, "  Your current average projects 95 total");
        EXPECT_SCREEN_AT(r.m, 24, 1, std::string(8, char(254)) + " ");
        // Below 200: the alert colour.
        EXPECT_EQ(r.m.screen.cell(23, 17).fg, 12);
    }
}

TEST(Projection, ColoursFollowTheProjectionBefore) {
    // A quarter of the day gone: the contacts so far, four times over, are the projection.
    constexpr double quarter_day = 6 * 3600;
    struct Case {
        int contacts;  // projecting four times as many
        int colour, mono;
    } cases[] = {{49, 12, 15}, {50, 14, 14}, {150, 14, 14}, {151, 10, 15}};
    for (const auto& c : cases) {
        for (bool mono : {false, true}) {
            TextScreen s;
            RateDisplay rate;
            const Variant v = mono ? mono_variant() : color_variant();
            rate.draw_projection(s, v, quarter_day, 0, c.contacts);
            ASSERT_DOUBLE_EQ(rate.projected_total(), 4 * c.contacts);
            rate.draw_projection(s, v, quarter_day, 0, 0);
            EXPECT_EQ(s.foreground(), mono ? c.mono : c.colour) << c.contacts;
        }
    }
}

TEST(Projection, HighProjectionsKeepTheBarOrBoth) {
    // 1000 a day: the text is new, the bar stays; 2500: neither is redrawn.
    for (double per_day : {1000.0, 2500.0}) {
        TextScreen s;
        RateDisplay rate;
        s.locate(23, 1);
        s.print(std::string(80, 'x'));
        s.locate(24, 1);
        s.print(std::string(80, 'x'));
        // Half a day gone.
        rate.draw_projection(s, color_variant(), 12 * 3600, 0, static_cast<int>(per_day / 2));
        EXPECT_EQ(text_at(s, 24, 1, 3), "xxx");
        EXPECT_EQ(text_at(s, 23, 15, 3) == "  Y", per_day < 2000) << per_day;
    }
}

TEST(Projection, CountsAcrossMidnight) {
    TextScreen s;
    RateDisplay rate;
    // Twelve hours after an evening start, past midnight.
    rate.draw_projection(s, color_variant(), 6 * 3600, 18 * 3600, 100);
    EXPECT_DOUBLE_EQ(rate.projected_total(), 200);
}

// Idle at the prompt the screen changes once a second, the clock and the rate display at
// once, and the time since the last contact counts on by one second at each wake, wherever in
// the second the contact fell (the timer's ticks do not divide the second evenly). A radio
// that answers the same each time wakes the prompt more often and changes nothing of that.
TEST(RateDisplay, OneWakeASecondAndTheTimeSinceCountsEvenly) {
    // Five seconds of the timer's ticks: every way a contact's tick can lie to the seconds.
    for (int run = 0; run < 2 * 91; ++run) {
        const int tick = run % 91;
        const bool with_radio = run >= 91;
        const double phase = tick / ticks_per_second + 0.001;
        LoggerRun r;
        std::optional<RadioOn> radio;
        if (with_radio) radio.emplace(r.m);
        r.contest("40-SSB.BND", "Test Club", 11 * 3600);
        r.records("40-SSB.BND", {record("QQ1AA", "1A-ON", "11:00")});
        r.m.clock.set(12 * 3600);
        std::vector<std::string> clock, since;
        bool watching = false;
        // What each wait shows, when it differs from the wait before: the updates sent.
        r.m.keys.on_poll = [&] {
            if (!watching) return;
            const std::string c = r.m.row(11).substr(19, 8), s = r.m.row(14).substr(3, 8);
            if (!clock.empty() && clock.back() == c && since.back() == s) return;
            clock.push_back(c);
            since.push_back(s);
        };
        // The contact at `phase` into a second; then 30 s at the prompt.
        r.resume().pause(3 + phase).type("QQ2BB\r").type("1A-ON\r").pause(2).then(
            [&] { watching = true; });
        r.m.keys.pause(30).then([&] { watching = false; });
        r.run();
        ASSERT_GE(clock.size(), 30u) << phase;
        EXPECT_LE(clock.size(), 32u)
            << "updates in 30 s, phase " << phase << ", radio " << with_radio;
        for (std::size_t i = 2; i + 1 < since.size(); ++i) {
            const int a = std::stoi(since[i - 1].substr(6, 2)),
                      b = std::stoi(since[i].substr(6, 2));
            EXPECT_EQ((b - a + 60) % 60, 1)
                << "phase " << phase << ", radio " << with_radio << ": " << since[i - 1] << " then "
                << since[i] << " at " << clock[i];
            EXPECT_NE(clock[i - 1], clock[i]) << "phase " << phase;
        }
    }
}

TEST(RateBookkeeping, AverageOverTheWindowAndItsRestart) {
    RateDisplay rate;
    double now = 1000;
    rate.start(now);
    // Each contact is taken as the operator's ENTER finds the time since the last one.
    auto contact_after = [&](double seconds) {
        now += seconds;
        rate.advance(now);
        rate.note_contact(now);
    };
    for (int i = 0; i < 3; ++i) contact_after(30);
    EXPECT_EQ(rate.window_contacts(), 3);
    EXPECT_DOUBLE_EQ(rate.window_seconds(), 90);
    rate.forget_contact();
    EXPECT_EQ(rate.window_contacts(), 2);
    // 500 quick contacts fill the table: the window starts again rather than running over.
    while (rate.window_contacts() < 499) contact_after(0);
    contact_after(0);
    EXPECT_EQ(rate.window_contacts(), 0);
    EXPECT_DOUBLE_EQ(rate.window_seconds(), 0);
}

// The other-bands table with `files` other band files of 22 * (i + 1) bytes each.
std::unique_ptr<LoggerRun> with_other_bands(int files) {
    auto run = std::make_unique<LoggerRun>();
    LoggerRun& r = *run;
    r.contest("40-SSB.BND");
    r.m.tmp.write("40-SSB.BND", record("QQ1AA", "1A-ON", "10:00"));
    for (int i = 0; i < files; ++i)
        r.m.tmp.write("B" + std::to_string(10 + i) + "-CW.BND", std::string(22 * (i + 1), 'x'));
    r.listing();
    r.resume().pause(0.5);
    r.run();
    return run;
}

TEST(OtherBands, TableAndGrandTotal) {
    struct Case {
        int files;
        int total_row, total_col;
        int other_total;
        // Never on row 23: the projection is drawn there every second.
    } cases[] = {{0, 17, 30, 0},  {1, 18, 30, 1},   {6, 17, 53, 21},
                 {7, 18, 53, 28}, {12, 16, 57, 78}, {15, 16, 57, 120}};
    for (const auto& c : cases) {
        auto run = with_other_bands(c.files);
        auto& r = *run;
        EXPECT_EQ(r.st().other_bands_total, c.other_total) << c.files;
        EXPECT_SCREEN_AT(r.m, c.total_row, c.total_col, "Grand Total   ") << c.files << "\n"
                                                                          << r.m.dump();
        EXPECT_EQ(r.m.at(16, 30, 23) == "Other Bands  / Contacts", c.files > 0);
    }
    auto run = with_other_bands(12);
    auto& r = *run;
    EXPECT_SCREEN_AT(r.m, 17, 32, "B10-CW          1");
    EXPECT_SCREEN_AT(r.m, 22, 55, "B21-CW         12");
}

TEST(ErrorTrap, RulesByFailureAndRegion) {
    using R = ErrorRegion;
    struct Case {
        int code;
        R region;
        TrapRule rule;
    } cases[] = {
        {53, R::start_up, TrapRule::missing_file},
        {53, R::printer_test, TrapRule::missing_file},
        {5, R::after_clock_set, TrapRule::clock_refused},
        {5, R::main_screen, TrapRule::program_error},
        {6, R::main_screen, TrapRule::overflow},
        {24, R::printer_test, TrapRule::printer_test_timeout},
        {24, R::main_screen, TrapRule::printer_timeout},
        {24, R::after_clock_set, TrapRule::printer_timeout},
        {25, R::main_screen, TrapRule::printer_fault},
        {27, R::printer_test, TrapRule::printer_fault},
        {61, R::main_screen, TrapRule::program_error},
        {62, R::after_clock_set, TrapRule::program_error},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trap_rule(c.code, c.region), c.rule)
            << c.code << "@" << static_cast<int>(c.region);
}

TEST(ErrorReport, MakerrorWritesTheLogLineAndTheScreenImage) {
    for (bool mono : {false, true}) {
        LoggerRun r(mono);
        r.contest();
        r.m.clock.set(14 * 3600 + 5 * 60 + 33);
        r.resume().type("MAKERROR\r").pause(0.5).type("x");
        r.run();
        ASSERT_TRUE(r.ended_by.has_value());
        EXPECT_EQ(r.ended_by->exit_status, 1);
        EXPECT_EQ(
            r.m.row(25).substr(0, 79),
            "          Program ERROR  5  detected.   Press F1 for more help details.        ");
        std::string log = r.m.tmp.read("err-log.dat");
        EXPECT_EQ(log.substr(0, 11), "Error  5 at");
        EXPECT_EQ(log.substr(log.size() - 16), " on 06-24-1990\r\n");
        std::string img = r.m.tmp.read("ER-SCREN.DAT");
        ASSERT_EQ(img.size(), 4007u);
        const unsigned char head[7] = {253, 0, static_cast<unsigned char>(mono ? 176 : 184), 0, 0,
                                       160, 15};
        EXPECT_EQ(img.substr(0, 7), std::string(reinterpret_cast<const char*>(head), 7));
        // Row 25 of the image holds the crash line in the crash colours.
        EXPECT_EQ(img[7 + 2 * 24 * 80 + 20], 'P');
        EXPECT_EQ(static_cast<unsigned char>(img[7 + 2 * 24 * 80 + 1]), mono ? 0x70 : 0x4F);
    }
    LoggerRun twice;
    twice.contest();
    twice.m.tmp.write("err-log.dat", "Error  5 at 10:00:00 on 06-24-1990\r\n");
    twice.resume().type("MAKERROR\r").pause(0.5).type("x");
    twice.run();
    std::string log = twice.m.tmp.read("err-log.dat");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

TEST(ErrorReport, AFileThatCannotBeWrittenIsNamedAndTheOtherIsStillWritten) {
    LoggerRun r;
    r.contest();
    std::filesystem::create_directory(r.m.tmp.file("err-log.dat"));
    r.resume().type("MAKERROR\r").pause(0.5).type("x");
    r.run();
    ASSERT_TRUE(r.ended_by.has_value());
    EXPECT_EQ(r.m.tmp.read("ER-SCREN.DAT").size(), 4007u);
    EXPECT_NE(r.m.row(10).find("err-log.dat could not be written"), std::string::npos)
        << r.m.dump();
}

TEST(ClockSet, DigitsColonsAndTheRefusedTime) {
    {
        LoggerRun r;
        r.contest();
        r.resume().fkey(4).pause(0.5).type("123456\r").pause(0.5);
        r.run();
        EXPECT_NEAR(r.m.clock.now(), 12 * 3600 + 34 * 60 + 56, 3);
    }
    {
        LoggerRun r;
        r.contest();
        r.resume().fkey(4).pause(0.5).type("1\r").pause(0.5);
        r.run();
        EXPECT_NEAR(r.m.clock.now(), 3600, 3);
    }
    {
        // Rub-outs take the colon too, and the digits typed again get theirs back.
        LoggerRun r;
        r.contest();
        std::string shown;
        r.resume().fkey(4).pause(0.5).type("1234\b\b\b").pause(0.2).then([&] {
            shown = r.m.at(11, 63, 8);
        });
        r.m.keys.type("56\r").pause(0.5);
        r.run();
        EXPECT_EQ(shown, "12:___00");  // typed over the "00:00:00" shown
        EXPECT_NEAR(r.m.clock.now(), 12 * 3600 + 56 * 60, 3);
    }
    {
        // 25:00:00 is refused: rising tones, the clock set again, the clock unchanged.
        LoggerRun r;
        r.contest();
        r.resume().fkey(4).pause(0.5).type("250000\r").pause(0.5);
        r.run();
        EXPECT_LT(r.m.clock.now(), 12 * 3600 + 60);
        EXPECT_SCREEN_AT(r.m, 13, 28, "F1 for HELP <ESC> to quit");
        bool rising = false;
        for (size_t i = 0; i + 5 < r.m.speaker.events.size(); ++i)
            rising |= r.m.speaker.events[i].hz == 1000 && r.m.speaker.events[i + 5].hz == 1500;
        EXPECT_TRUE(rising);
    }
    {
        // "N" at the start-up clock question: set, then the band is loaded.
        LoggerRun r;
        r.contest();
        r.m.keys.type("\rn").pause(0.5).type("0930\r").pause(0.5);
        r.run();
        EXPECT_NEAR(r.m.clock.now(), 9 * 3600 + 30 * 60, 3);
        EXPECT_SCREEN_AT(r.m, 10, 4, " Contact ");
    }
}

}  // namespace
}  // namespace vt::test
