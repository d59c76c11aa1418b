// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/format.h"
#include "logger_fixture.h"

namespace vt::test {
namespace {

// Contact n is "QQ<n>" at 10:<n>.
std::vector<std::string> numbered(int n) {
    std::vector<std::string> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back(record("QQ" + std::to_string(i), "1A-ON", "10:" + two_digits(i % 60)));
    return rows;
}

// A resumed 40-SSB contest with these records, at the call-sign prompt.
void resumed(LoggerRun& r, const std::vector<std::string>& rows) {
    r.contest();
    r.records("40-SSB.BND", rows);
    r.resume().pause(1);
}

std::string review_row(int contact) {
    return using_commas(contact, 5) + std::string(11, ' ') + "10:" + two_digits(contact);
}

TEST(LogReview, PagesOfTenFromTheLastDownToTheFirst) {
    struct Page {
        int keys;         // keys pressed after F2
        int first, last;  // contacts on rows 12 on
        bool end;         // the END line instead of the page prompt
    } pages[] = {{0, 25, 16, false}, {1, 15, 6, false}, {2, 5, 1, true}};
    for (const Page& pg : pages) {
        LoggerRun r;
        resumed(r, numbered(25));
        r.m.keys.fkey(2).pause(1);
        for (int i = 0; i < pg.keys; ++i) r.m.keys.type("x").pause(1);
        r.run();
        int row = 12;
        for (int p = pg.first; p >= pg.last; --p, ++row) {
            EXPECT_SCREEN_AT(r.m, row, 4, review_row(p)) << p;
            EXPECT_SCREEN_AT(r.m, row, 40, fit("QQ" + std::to_string(p), 8)) << p;
        }
        if (row <= 21) {
            EXPECT_SCREEN_AT(r.m, row, 4, "     ") << "nothing after contact 1";
        }
        EXPECT_SCREEN_AT(r.m, 10, 4, " Contact ");
        if (pg.end) {
            EXPECT_SCREEN_AT(r.m, 22, 22, "END of FILE.  Press any key to continue");
            EXPECT_SCREEN_AT(r.m, 23, 21, "          ");
        } else {
            EXPECT_SCREEN_AT(r.m, 23, 21, "Press any key to continue, <ESC> to quit");
            EXPECT_SCREEN_AT(r.m, 22, 15, "NOTE: To edit, precede the Call search key with (*)");
        }
    }
}

TEST(LogReview, LeavingByEscOrAtTheEndRunsTheRateDisplayAgain) {
    for (const char* keys : {"\x1b", "xxx"}) {
        LoggerRun r;
        resumed(r, numbered(25));
        r.m.keys.type("LOG\r").pause(1).type("\r").pause(1);
        for (const char* k = keys; *k; ++k) r.m.keys.type(std::string(1, *k)).pause(1);
        r.run();
        EXPECT_EQ(r.st().rate_display_on, true) << keys;
        EXPECT_SCREEN_AT(r.m, 11, 40, "\x1A") << keys << "\n" << r.m.dump();
        EXPECT_SCREEN_AT(r.m, 13, 4, " Last Contact ") << keys;
    }
}

TEST(LogReview, NothingRecorded) {
    // F2 shows the empty page and the end at once, the rest of the screen as it was.
    LoggerRun f2;
    resumed(f2, {});
    f2.m.keys.fkey(2).pause(1);
    f2.run();
    const char* const empty_page = R"(
     > > > >   T.O.R.V.E.    F I E L D    D A Y    P R O G R A M   < < < <

                                     by
                              Brannoch QQ9ZZ

                                   Test Club
                             is now logging 40-SSB

  ╔══════════════════════════════════════════════════════════════════════════╗
  ║ Contact          Zulu              Call Sign           Class/Sect        ║
  ║                                                                          ║
  ║                                                                          ║
  ║                                                                          ║
  ║                                                                          ║
  ║                                                                          ║
  ║                                                                          ║
  ║                                                                          ║
  ║                                                                          ║
  ║                                                                          ║
  ║                                                                          ║
  ║                                                                          ║
  ║                  END of FILE.  Press any key to continue                 ║
  ║                                                                          ║
  ╚══════════════════════════════════════════════════════════════════════════╝
 F1=Help  F2=Log   F3=Band   F4=Clock   F5 Sound|ON    F6=KILL   F7 Printer|OFF)";
    EXPECT_TRUE(same_text(screen_from_rows(empty_page), f2.m.screen));

    // LOG goes straight back to the call-sign prompt.
    LoggerRun log;
    resumed(log, {});
    log.m.keys.type("LOG\r").pause(1);
    log.run();
    EXPECT_EQ(log.st().rate_display_on, true);
    EXPECT_SCREEN_AT(log.m, 11, 40, "\x1A________");
    EXPECT_SCREEN_AT(log.m, 11, 15, "     ");
}

TEST(LogReview, StartPoint) {
    struct Case {
        const char* before;  // keys before LOG
        const char* typed;
        int first;
    } cases[] = {
        {"", "\r", 12},
        {"", "0\r", 12},
        {"", "5\r", 5},
        // Past the log: records past the last contact are not part of it.
        {"", "99\r", 12},
        {"", "13\r", 12},
        // A killed contact is not shown, although its record is still in the file.
        {"\x01Y", "12\r", 11},
    };
    for (const Case& c : cases) {
        LoggerRun r;
        resumed(r, numbered(12));
        if (c.before[0] == '\x01') r.m.keys.fkey(6).pause(1).type(c.before + 1).pause(1);
        r.m.keys.type("LOG\r").pause(1);
        r.m.keys.type(c.typed).pause(1);
        r.run();
        EXPECT_SCREEN_AT(r.m, 12, 4, review_row(c.first)) << c.typed;
        EXPECT_SCREEN_AT(r.m, 11, 15, std::string(20, ' ')) << c.typed;
    }
}

TEST(LogReview, StartPromptAndClockColumn) {
    LoggerRun r;
    resumed(r, numbered(3));
    r.m.keys.type("LOG\r").pause(1).type("2").pause(1);
    r.run();
    EXPECT_SCREEN_AT(r.m, 11, 15, "Enter start point for log display or <ENTER> for all");
    EXPECT_SCREEN_AT(r.m, 13, 35, "F1 for HELP");
    EXPECT_SCREEN_AT(r.m, 11, 70,
                     "\x1A"
                     "2___");
    EXPECT_SCREEN_AT(r.m, 11, 4, "12:");  // the running clock
    EXPECT_EQ(r.st().rate_display_on, false);
}

// ---- search and correction

std::vector<std::string> four_calls() {
    return {record("QQ7XY", "2A-ON", "10:00"), record("QQ1AA", "3A-QC", "10:05"),
            record("QQ7XZ", "1D-MB", "10:10"), record("QQ7AB", "4A-BC", "10:15")};
}

TEST(Search, MatchesInContactNumberOrderThenNoMore) {
    struct Step {
        int no_keys;
        const char* at_11;  // contact number, time, call at row 11
        const char* at_40;
    } steps[] = {{0, "    1          10:00", "QQ7XY   "}, {1, "    3          10:10", "QQ7XZ   "}};
    for (const Step& st : steps) {
        LoggerRun r;
        resumed(r, four_calls());
        r.m.keys.type("*Q7X\r").pause(1);
        for (int i = 0; i < st.no_keys; ++i) r.m.keys.type(i % 2 ? "\r" : "n").pause(1);
        r.run();
        EXPECT_SCREEN_AT(r.m, 11, 5, st.at_11) << st.no_keys;
        EXPECT_SCREEN_AT(r.m, 11, 40, st.at_40) << st.no_keys;
        EXPECT_SCREEN_AT(r.m, 14, 28, "Match to < Q7X >...EDIT Y/N ? ") << st.no_keys;
    }
    LoggerRun r;
    resumed(r, four_calls());
    r.m.keys.type("*Q7X\r").pause(1).type("n").pause(1).type("\r").pause(1);
    r.run();
    const std::string no_more = " No more <Q7X> matches were found. <ENTER> to continue.";
    EXPECT_SCREEN_AT(r.m, 13, 13, no_more);
    EXPECT_SCREEN_AT(r.m, 14, 28, std::string(40, ' '));

    // The key is plain text: "?" matches only a "?".
    LoggerRun q;
    resumed(q, four_calls());
    q.m.keys.type("*Q?\r").pause(1);
    q.run();
    EXPECT_SCREEN_AT(q.m, 13, 13, " No more <");
}

// Runs a correction of the contact found by `search` with the keys after "Y"; the band file.
std::string corrected(const std::string& search, const std::string& keys,
                      LoggerRun* keep = nullptr) {
    LoggerRun local;
    LoggerRun& r = keep ? *keep : local;
    resumed(r, four_calls());
    r.m.keys.type("*" + search + "\r").pause(1).type("y").pause(1);
    r.m.keys.type(keys).pause(1);
    r.run();
    return r.band();
}

TEST(Correction, WritesTheFileAndKeepsTheTime) {
    struct Case {
        const char* search;
        const char* keys;  // the call-sign field, then the class/section field
        int contact;
        const char* record;
    } cases[] = {
        // Only the class/section: the call sign and the time stay.
        {"QQ1", "\r3bon\r", 2, "QQ1AA   3B-ON    10:05"},
        // Only the call sign.
        {"QQ1", "QQ2BB\r\r", 2, "QQ2BB   3A-QC    10:05"},
        // Shorter and contained in the old call: no duplicate check, although QQ7XZ begins so.
        {"QQ7XY", "QQ7X\r\r", 1, "QQ7X    2A-ON    10:00"},
    };
    for (const Case& c : cases) {
        LoggerRun r;
        std::string band = corrected(c.search, c.keys, &r);
        ASSERT_EQ(band.size(), 88u) << c.keys;
        EXPECT_EQ(band.substr((c.contact - 1) * 22, 22), c.record) << c.keys;
        EXPECT_EQ(r.log().call(c.contact), std::string(c.record).substr(0, 8)) << c.keys;
        // The last contact stays as it was, and the main screen is back.
        EXPECT_SCREEN_AT(r.m, 13, 41, "QQ7AB   ") << c.keys;
        EXPECT_SCREEN_AT(r.m, 11, 40, "\x1A") << c.keys;
    }
}

TEST(Correction, ADuplicateCallShowsTheDuplicateAndAsksAgain) {
    // Only the whole call is a duplicate: QQ7 is the beginning of QQ7XY and is taken.
    LoggerRun part;
    EXPECT_EQ(corrected("QQ1", "QQ7\r\r", &part).substr(22, 22), "QQ7     3A-QC    10:05");
    // The contact's own call again is no duplicate of itself.
    LoggerRun own;
    EXPECT_EQ(corrected("QQ1", "QQ1AA\r4aon\r", &own).substr(22, 22), "QQ1AA   4A-ON    10:05");

    LoggerRun shown;
    resumed(shown, four_calls());
    shown.m.keys.type("*QQ1\r").pause(1).type("y").pause(1).type("QQ7XY\r").pause(1);
    shown.run();
    EXPECT_SCREEN_AT(shown.m, 15, 27, " PRESS <ENTER> TO CONTINUE ");
    EXPECT_SCREEN_AT(shown.m, 13, 41, "QQ7XY");
    EXPECT_SCREEN_AT(shown.m, 13, 5, "   1");

    LoggerRun again;
    resumed(again, four_calls());
    again.m.keys.type("*QQ1\r").pause(1).type("y").pause(1).type("QQ7XY\r").pause(1);
    again.m.keys.type("\r").pause(1);
    again.run();
    EXPECT_SCREEN_AT(again.m, 13, 23, "Enter change ");
    EXPECT_SCREEN_AT(again.m, 13, 40, "\x1A________");
    // Asked again, the duplicate's prompt is gone from the frame's edge.
    EXPECT_EQ(again.m.row(15).find("PRESS"), std::string::npos) << again.m.row(15);

    LoggerRun done;
    std::string band = corrected("QQ1", "QQ7XY\r\rQQ9ZZ\r\r", &done);
    EXPECT_EQ(band.substr(22, 22), "QQ9ZZ   3A-QC    10:05");
    EXPECT_FALSE(done.st().duplicate_of_correction);
}

TEST(Correction, AbandonedCorrectionLeavesNoTrace) {
    // A function key in the duplicate display of a correction: the next real duplicate goes
    // back to the prompt, not into the old correction.
    LoggerRun r;
    resumed(r, four_calls());
    r.m.keys.type("*QQ1\r").pause(1).type("y").pause(1).type("QQ7XY\r").pause(1);
    r.m.keys.fkey(2).pause(1).type("x").pause(1);  // the review, then the main screen
    r.m.keys.type("QQ7AB\r").pause(1).type("\r").pause(1);
    r.run();
    EXPECT_FALSE(r.st().duplicate_of_correction);
    EXPECT_NE(r.m.at(13, 23, 13), "Enter change ");
    EXPECT_SCREEN_AT(r.m, 11, 40, "\x1A________");

    // A function key at the class/section field: the table keeps the call the file holds,
    // so that call is still a duplicate.
    LoggerRun cls;
    resumed(cls, four_calls());
    cls.m.keys.type("*QQ1\r").pause(1).type("y").pause(1).type("QQ5\r").pause(1);
    cls.m.keys.fkey(2).pause(1).type("x").pause(1);
    cls.m.keys.type("QQ1AA\r").pause(1);
    cls.run();
    std::string unchanged;
    for (const std::string& row : four_calls()) unchanged += row;
    EXPECT_EQ(cls.band(), unchanged);
    EXPECT_EQ(cls.log().call(2), "QQ1AA   ");
    EXPECT_SCREEN_AT(cls.m, 15, 27, " PRESS <ENTER> TO CONTINUE ");
}

TEST(Correction, AKilledContactIsNoDuplicate) {
    // The kill took its record out of the file: its call is free again.
    LoggerRun killed;
    resumed(killed, four_calls());
    killed.m.keys.fkey(6).pause(1).type("y").pause(1);
    killed.m.keys.type("*QQ1\r").pause(1).type("y").pause(1).type("QQ7AB\r\r").pause(1);
    killed.run();
    EXPECT_EQ(killed.band().size(), 66u);
    EXPECT_EQ(killed.band().substr(22, 22), "QQ7AB   3A-QC    10:05");

    // A slot left from a longer band loaded before has no record in this band file: the
    // correction is taken instead of failing on a record that does not exist.
    LoggerRun stale;
    stale.contest();
    stale.m.write_records("20-CW.BND", {record("QQ5EE", "1A-ON", "11:00")});
    stale.records("40-SSB.BND", four_calls());
    stale.resume().pause(1).fkey(3).pause(1).type("Y").pause(1).type("20cw\r").pause(1);
    stale.m.keys.type("*QQ5\r").pause(1).type("y").pause(1).type("QQ1AA\r").pause(1);
    stale.m.keys.type("\r").pause(1);
    stale.run();
    EXPECT_FALSE(stale.ended_by) << stale.m.dump();
    EXPECT_EQ(stale.m.tmp.read("20-CW.BND"), record("QQ1AA", "1A-ON", "11:00"));
}

// ---- kill

TEST(Kill, RemovesTheLastContactAndItsRecord) {
    // The only contact of a band.
    LoggerRun one;
    resumed(one, numbered(1));
    one.m.keys.fkey(6).pause(1).type("y").pause(1);
    one.run();
    EXPECT_EQ(one.log().next_number(), 1);
    EXPECT_EQ(one.log().last().call, "");
    EXPECT_SCREEN_AT(one.m, 11, 5, "    1");
    EXPECT_SCREEN_AT(one.m, 13, 41, std::string(8, ' '));
    EXPECT_EQ(one.band().size(), 0u);

    // The killed call is logged again without a duplicate, over the killed record.
    LoggerRun two;
    resumed(two, numbered(2));
    two.m.keys.fkey(6).pause(1).type("Y").pause(1);
    two.m.keys.type("QQ2\r").pause(1).type("5aon\r").pause(1);
    two.run();
    EXPECT_EQ(two.band().substr(0, 22), numbered(2)[0]);
    EXPECT_EQ(two.band().substr(22), "QQ2     5A-ON    12:00");
    EXPECT_EQ(two.log().next_number(), 3);

    // Any other key keeps it.
    LoggerRun no;
    resumed(no, numbered(2));
    no.m.keys.fkey(6).pause(1).type("n").pause(1);
    no.run();
    EXPECT_EQ(no.log().next_number(), 3);
    EXPECT_EQ(no.log().last().call, fit("QQ2", 8));
    const auto& ev = no.m.speaker.events;
    EXPECT_NE(std::find(ev.begin(), ev.end(), ToneEvent{2000, 5}), ev.end());
}

TEST(Kill, TheLastContactLineShowsTheOneBeforeAndTheCountFollows) {
    // The second contact killed leaves the first on the line, as the third leaves the second.
    for (int n : {2, 3}) {
        SCOPED_TRACE(n);
        LoggerRun k;
        resumed(k, numbered(n));
        k.m.keys.fkey(6).pause(1).type("y").pause(1);
        k.run();
        EXPECT_EQ(k.log().next_number(), n);
        EXPECT_SCREEN_AT(k.m, 11, 5, "    " + std::to_string(n));
        EXPECT_SCREEN_AT(k.m, 13, 20, "10:0" + std::to_string(n - 1));
        EXPECT_SCREEN_AT(k.m, 13, 41, fit("QQ" + std::to_string(n - 1), 8));
        EXPECT_EQ(k.band().size(), 22u * (n - 1));
    }
    LoggerRun r;
    resumed(r, numbered(3));
    r.m.keys.fkey(6).pause(1).type("y").pause(1);
    r.run();
    EXPECT_EQ(r.log().records(), 2);

    // It stays killed: a restart, and a band change there and back, load two contacts.
    LoggerRun restart;
    restart.contest();
    restart.m.write_records("40-SSB.BND", {r.band()});
    restart.listing();
    restart.resume().pause(1).fkey(3).pause(1).type("Y").pause(1).type("20cw\r").pause(1);
    restart.m.keys.fkey(3).pause(1).type("Y").pause(1).type("40ssb\r").pause(1);
    restart.run();
    EXPECT_EQ(restart.log().next_number(), 3);
    EXPECT_SCREEN_AT(restart.m, 13, 41, fit("QQ2", 8));

    // A band left with ESC from the club name screen comes back with the count of the kill.
    LoggerRun esc;
    resumed(esc, numbered(3));
    esc.m.keys.fkey(6).pause(1).type("y").pause(1).fkey(3).pause(1).key(Key::escape).pause(1);
    esc.run();
    EXPECT_EQ(esc.log().next_number(), 3);
}

// A kill the disk refuses: while row 25 asks, the call it is about stands on row 13 (the
// flashing question once left it blank), in both builds; ENTER kills once the file is back.
TEST(Kill, RefusedByTheDiskKeepsTheCallInViewUntilItIsDone) {
    for (bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "mono" : "colour");
        LoggerRun r(mono);
        const std::string band = r.m.tmp.file("40-SSB.BND"), away = band + "-away";
        resumed(r, numbered(2));
        r.m.keys.then([&] {
            std::filesystem::rename(band, away);
            std::filesystem::create_directory(band);
        });
        std::string asked, call_row;
        r.m.keys.fkey(6).pause(1).type("y").pause(1).then([&] {
            asked = r.m.row(25);
            call_row = r.m.row(13);
            std::filesystem::remove(band);
            std::filesystem::rename(away, band);
        });
        r.m.keys.enter().pause(1);
        r.run();
        EXPECT_EQ(asked.rfind("File replaced: kill NOT done.", 0), 0u) << asked;
        EXPECT_EQ(call_row.substr(40, 8), fit("QQ2", 8)) << call_row;
        EXPECT_EQ(r.band(), numbered(2)[0]);
        EXPECT_SCREEN_AT(r.m, 13, 41, fit("QQ1", 8));
    }
}

TEST(Kill, TheStationsLastContactTakesTheStartTimeWithIt) {
    // The only contact of the contest killed: no start time is left, and the next contact
    // begins the contest again, at its own time.
    LoggerRun only;
    only.contest("40-SSB.BND", "Test Club", 10 * 3600.0);
    only.records("40-SSB.BND", numbered(1));
    only.resume().pause(1).fkey(6).pause(1).type("y").pause(1);
    bool start_after_kill = true;
    only.m.keys.then([&] { start_after_kill = only.m.tmp.exists("StarTime.DAT"); });
    only.m.keys.type("QQ9\r5aon\r").pause(1);
    only.run();
    EXPECT_FALSE(start_after_kill);
    EXPECT_EQ(only.band(), record("QQ9", "5A-ON", "12:00"));
    EXPECT_NEAR(read_state_number(only.m.dir, "StarTime.DAT"), 12 * 3600, 30);

    // Another band of the station still holds a contact: the contest has begun, its start stays.
    LoggerRun other;
    other.contest("40-SSB.BND", "Test Club", 10 * 3600.0);
    other.m.write_records("20-CW.BND", {record("QQ5EE", "1A-ON", "10:00")});
    other.records("40-SSB.BND", numbered(1));
    other.resume().pause(1).fkey(6).pause(1).type("y").pause(1);
    other.run();
    EXPECT_EQ(other.band().size(), 0u);
    EXPECT_EQ(read_state_number(other.m.dir, "StarTime.DAT"), 10 * 3600);
}

TEST(Kill, ConfirmationFlashes) {
    struct Case {
        bool mono;
        int col;
        const char* text;
        int fg, bg, border;
    } cases[] = {{false, 39, "DELETE Y/N", 15, 4, 12}, {true, 38, " DELETE Y/N ", 0, 7, 0}};
    for (const Case& c : cases) {
        LoggerRun r(c.mono);
        resumed(r, numbered(2));
        // The screen as the first tone sounds.
        std::string row14, row13;
        Cell cell;
        int border = -1;
        r.m.keys.fkey(6).then([&] {
            row14 = r.m.at(14, c.col, std::string(c.text).size());
            row13 = r.m.at(13, 40, 9);
            cell = r.m.screen.cell(14, c.col);
            border = r.m.screen.border();
        });
        r.m.keys.pause(1);
        r.run();
        EXPECT_EQ(row14, c.text) << c.mono;
        EXPECT_EQ(row13, " " + fit("QQ2", 8)) << c.mono;
        EXPECT_EQ(cell.fg, c.fg) << c.mono;
        EXPECT_EQ(cell.bg, c.bg) << c.mono;
        EXPECT_EQ(border, c.border) << c.mono;
        // In time with the first tone, 1000 Hz for 3 ticks.
        const auto& ev = r.m.speaker.events;
        auto has = [&](ToneEvent t) { return std::find(ev.begin(), ev.end(), t) != ev.end(); };
        EXPECT_TRUE(has({1000, 3})) << c.mono;
    }
}

TEST(Kill, WithTheSoundOffKeepsItsRhythmWithoutSpinning) {
    LoggerRun r;
    resumed(r, numbered(2));
    r.m.keys.fkey(5).pause(1);
    int before = 0;
    {
        LoggerRun probe;
        resumed(probe, numbered(2));
        probe.m.keys.fkey(5).pause(1);
        probe.run();
        before = probe.m.keys.polls;
    }
    r.m.keys.fkey(6).pause(10).type("y").pause(1);
    r.run();
    EXPECT_EQ(r.log().next_number(), 2);
    // Ten seconds of flashing are about 23 passes of 8 ticks; a spinning loop would poll the
    // keyboard thousands of times.
    EXPECT_LT(r.m.keys.polls - before, 200);
    for (const ToneEvent& e : r.m.speaker.events) EXPECT_NE(e.hz, 2000);
}

}  // namespace
}  // namespace vt::test
