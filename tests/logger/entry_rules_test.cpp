// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>

#include "logger_fixture.h"

namespace vt::test {
namespace {

// One contact typed on a resumed 40-SSB log; gives what was recorded.
std::string log_one(const std::string& call_keys, const std::string& class_keys) {
    LoggerRun r;
    r.contest();
    r.resume().type(call_keys).type(class_keys).pause(1);
    r.run();
    return r.band();
}

TEST(ClassSection, FormRules) {
    struct Case {
        const char* keys;  // after the call sign; ENTER ends each try
        const char* recorded;
    } cases[] = {
        {"5aon\r", "QQ7XY   5A-ON    12:00"},
        {"12aon\r", "QQ7XY   12A-ON   12:00"},
        // The hyphen rubbed out and the section typed on: the hyphen is put back.
        {"5a\bon\r", "QQ7XY   5A-ON    12:00"},
        {"12a\bon\r", "QQ7XY   12A-ON   12:00"},
        // Too short a section: asked again silently, then a good one.
        {"5ao\r5aon\r", "QQ7XY   5A-ON    12:00"},
        // No class number, a number above 99: the help, then a good one.
        {"a5\r\r5aon\r", "QQ7XY   5A-ON    12:00"},
        {"100a\r\r5aon\r", "QQ7XY   5A-ON    12:00"},
        // Empty: the contact is dropped.
        {"\r", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(log_one("qq7xy\r", c.keys), c.recorded) << c.keys;
}

TEST(FieldEditor, KeysHyphensAndLimits) {
    struct Case {
        const char* call_keys;
        const char* recorded_call;
    } cases[] = {
        {"qq7xy\r", "QQ7XY   "},
        {"QQ7XYZABCD\r", "QQ7XYZAD"},  // a key at a full field takes the last cell
        {"QQ7XX\bY\r", "QQ7XY   "},
        {"QQ/7XY\r", "QQ7XY   "},  // "/" is refused with the buzz
        {"*\r", "*       "},       // a lone "*" is a call sign
        {"END1\r", "END1    "},    // command words act only as whole entries
    };
    for (const auto& c : cases) {
        std::string rec = log_one(c.call_keys, "5aon\r");
        EXPECT_EQ(rec.substr(0, 8), c.recorded_call) << c.call_keys;
    }
}

TEST(FieldEditor, ScreenAndValueAgreeAtAFullField) {
    LoggerRun r;
    r.contest();
    r.resume().type("ABCDEFGHIJ").pause(1);
    r.run();
    EXPECT_EQ(r.m.at(11, 41, 8), "ABCDEFGJ");
    EXPECT_EQ(r.st().field.text, "ABCDEFGJ");
}

// A field left with a function key takes none of its hyphen rules into the next field.
TEST(FieldEditor, AFieldLeftByAFunctionKeyLeavesNoHyphenBehind) {
    struct Case {
        const char* what;
        std::function<void(LoggerRun&)> keys;
        const char* file;
        std::string written;
    } cases[] = {
        {"band-mode prompt, then the call sign",
         [](LoggerRun& r) {
             r.m.keys.fkey(3).pause(0.3).type("Y").pause(0.3).type("20").fkey(5).pause(0.5);
             r.m.keys.type("W1AW\r5aon\r").pause(0.5);
         },
         "40-SSB.BND", record("QQ1AA", "2A-ON", "10:00") + record("W1AW", "5A-ON", "12:00")},
        {"class/section, then the club name",
         [](LoggerRun& r) {
             r.m.keys.type("QQ7XY\r").pause(0.3).type("5").fkey(3).pause(0.3).type("N");
             r.m.keys.pause(0.3).type("New Club\r").pause(0.5);
         },
         "ClubName.DAT", "\"New Club\"\r\n"},
    };
    for (bool mono : {false, true}) {
        for (const Case& c : cases) {
            LoggerRun r(mono);
            r.contest();
            r.records("40-SSB.BND", {record("QQ1AA", "2A-ON", "10:00")});
            r.resume().pause(0.5);
            c.keys(r);
            r.run();
            EXPECT_EQ(r.m.tmp.read(c.file), c.written)
                << c.what << (mono ? " mono" : " color") << "\n"
                << r.m.dump();
        }
    }
}

TEST(FieldEditor, SoundsOfTheTwoBuilds) {
    for (bool mono : {false, true}) {
        LoggerRun r(mono);
        r.contest();
        // A key, a refused key, two rub-outs (the second at an empty field), typed by a person:
        // each sound ends before the next key comes.
        r.resume().pause(1);
        for (char c : std::string("A/\b\b")) r.m.keys.type(std::string(1, c)).pause(0.5);
        r.run();
        ToneEvent click = mono ? ToneEvent{5000, 0.2} : ToneEvent{3000, 0.2};
        ToneEvent buzz = mono ? ToneEvent{100, 2} : ToneEvent{400, 5};
        ToneEvent limit = mono ? ToneEvent{100, 4} : ToneEvent{0, 0};
        std::vector<ToneEvent> want = {click, click, buzz, click, limit, click, limit};
        auto& ev = r.m.speaker.events;
        ASSERT_GE(ev.size(), want.size());
        std::vector<ToneEvent> tail(ev.end() - static_cast<long>(want.size()), ev.end());
        EXPECT_EQ(tail, want) << mono;
    }
}

// A paste takes no longer than the keys' work: each click is cut short by the key behind it.
TEST(FieldEditor, APasteIsTakenAtOnce) {
    for (bool mono : {false, true}) {
        LoggerRun r(mono);
        r.contest();
        double start = 0;
        r.resume().pause(0.5).then([&] { start = r.m.clock.steady_seconds(); });
        r.m.keys.paste("QQ7XY" + std::string(9990, 'Z') + "\r5aon\r");
        r.m.keys.then([&] {}).pause(0.5);
        r.run();
        EXPECT_EQ(r.band(), record("QQ7XYZZZ", "5A-ON", "12:00")) << mono;
        // What is left is the recording's own tones and the run's ending.
        EXPECT_LT(r.m.clock.steady_seconds() - start, 3.0) << mono;
    }
}

TEST(FieldEditor, SoundOffSilencesClicksButNotTheColourBeep) {
    LoggerRun r;
    r.contest();
    size_t from = 0;
    r.resume().fkey(5).pause(1).then([&] { from = r.m.speaker.events.size(); });
    // Keys typed, one refused ("/"), and a rub-out at the empty field.
    r.m.keys.type("QQ/7").pause(0.5).type("\b\b\b\b\b").pause(1);
    r.run();
    EXPECT_NE(r.m.row(25).find("Sound|OFF"), std::string::npos);
    ASSERT_GT(r.m.speaker.events.size(), from);
    // Nothing but the colour build's beep at the empty field: no click, no buzz.
    for (size_t i = from; i < r.m.speaker.events.size(); ++i)
        EXPECT_EQ(r.m.speaker.events[i], (ToneEvent{0, 0})) << i;
}

TEST(DuplicateCheck, ExactEightCharactersOnTheCurrentBandOnly) {
    struct Case {
        const char* call;
        bool duplicate;
    } cases[] = {{"QQ7XY", true},  {"QQ7X", false},    {"QQ7XYZ", false},
                 {"QQ1AA", false}, {"QQ7XYZAB", true}, {"QQ7XYZAC", false}};
    for (const auto& c : cases) {
        LoggerRun r;
        r.contest();
        // Two calls: one of five letters and one that fills all eight places.
        r.records("40-SSB.BND",
                  {record("QQ7XY", "5A-ON", "10:00"), record("QQ7XYZAB", "5A-ON", "10:01")});
        r.m.write_records("20-CW.BND", {record("QQ1AA", "1A-ON", "10:00")});
        r.listing();
        r.resume().type(std::string(c.call) + "\r").pause(1);
        r.run();
        EXPECT_EQ(r.m.at(15, 27, 27) == " PRESS <ENTER> TO CONTINUE ", c.duplicate) << c.call;
    }
}

TEST(Recording, BandFileTakesItsLastContactThenRefusesWithoutWriting) {
    for (int before : {max_contacts - 1, max_contacts}) {
        SCOPED_TRACE(before);
        const bool room = before < max_contacts;
        LoggerRun r;
        r.contest();
        r.records("40-SSB.BND",
                  std::vector<std::string>(before, record("QQ1AA", "1A-ON", "10:00")));
        std::string number;
        // A full band's prompt shows it full, not an overflowing 10,000th contact.
        r.resume().pause(1).then([&] { number = r.m.at(11, 5, 5); });
        r.m.keys.type("QQ2BB\r").pause(1);
        if (room) r.m.keys.type("4aon\r").pause(1);
        r.run();
        EXPECT_EQ(number, room ? "9,999" : " FULL");
        EXPECT_EQ(r.band().size(), 22u * (before + (room ? 1 : 0)));
        EXPECT_EQ(r.m.row(11).find("Band file full") != std::string::npos, !room) << r.m.dump();
    }
}

TEST(Recording, FirstContactOfTheEventWritesTheStartTime) {
    LoggerRun r;
    r.m.tmp.write("ClubName.DAT", "\"C\"\r\n");
    r.m.clock.set(13 * 3600 + 5 * 60);
    // No start time yet: every start is a first run until the first contact.
    r.m.keys.type("Y").type("20cw\r").type("QQ1AA\r5aon\r").pause(1);
    r.run();
    EXPECT_NEAR(read_state_number(r.m.dir, "StarTime.DAT"), 13 * 3600 + 5 * 60, 3);
    EXPECT_EQ(r.band("20-CW.BND").substr(17), "13:05");
}

// Once the event has started, no band's first contact starts it again: the projection and the
// export's dates run from the event's start.
TEST(Recording, TheFirstContactOnAnotherBandKeepsTheStartTime) {
    LoggerRun r;
    r.contest("40-SSB.BND", "Test Club", 11 * 3600.0);
    r.records("40-SSB.BND", {record("QQ1AA", "5A-ON", "11:10")});
    const std::string before = r.m.tmp.read("StarTime.DAT");
    r.m.clock.set(13 * 3600);
    r.resume().pause(1).fkey(3).pause(1).type("Y").pause(1).type("20cw\r").pause(2);
    r.m.keys.type("QQ2BB\r5aon\r").pause(1);
    r.run();
    EXPECT_EQ(r.band("20-CW.BND"), record("QQ2BB", "5A-ON", "13:00")) << r.m.dump();
    EXPECT_EQ(r.m.tmp.read("StarTime.DAT"), before);
}

TEST(CommandWords, StartagnDocAndWipe) {
    {
        LoggerRun r;
        r.contest();
        r.m.clock.set(15 * 3600);
        r.resume().type("STARTAGN\r").pause(1);
        r.run();
        EXPECT_NEAR(read_state_number(r.m.dir, "StarTime.DAT"), 15 * 3600, 2);
        EXPECT_NEAR(r.st().start_time, 15 * 3600, 2);
    }
    {
        LoggerRun r;
        r.contest();
        r.m.tmp.write("Vantrel.DOC", "guide");
        r.resume().type("DOC\r").pause(1);
        r.run();
        ASSERT_EQ(r.m.programs.shown.size(), 1u);
        // The start-up questions are asked again.
        EXPECT_NE(r.m.row(10).find("Do you have a PRINTER"), std::string::npos);
    }
    for (bool mono : {false, true}) {
        // No guide anywhere: row 25 says so, and the contest goes on as after the guide.
        LoggerRun r(mono);
        r.contest();
        r.resume().type("DOC\r").pause(1);
        r.run();
        EXPECT_TRUE(r.m.programs.shown.empty());
        EXPECT_EQ(
            r.m.row(25),
            " Vantrel.DOC, the operator's guide, is not in this folder nor beside the program");
        EXPECT_NE(r.m.row(1).find("F I E L D"), std::string::npos);
        EXPECT_NE(r.m.row(10).find("Do you have a PRINTER"), std::string::npos) << r.m.dump();
        EXPECT_FALSE(r.m.tmp.exists("err-log.dat"));
    }
    {
        LoggerRun r;
        r.contest();
        r.records("40-SSB.BND", {record("QQ7XY", "5A-ON", "10:00")});
        r.m.tmp.write("err-log.dat", "x");
        r.resume().type("?*?*?*?*\r");
        r.run();
        EXPECT_TRUE(r.returned);
        EXPECT_FALSE(r.m.tmp.exists("40-SSB.BND"));
        EXPECT_FALSE(r.m.tmp.exists("err-log.dat"));
        EXPECT_FALSE(r.m.tmp.exists("PresBand.DAT"));
        EXPECT_TRUE(r.m.tmp.exists("DIR-FILE"));
    }
}

TEST(CommandWords, SortvtStartsTheSortProgramOrOpensTheClubScreen) {
    for (bool mono : {false, true}) {
        LoggerRun r(mono);
        r.contest();
        r.m.programs.available = {"SORT-VT"};
        r.resume().type("SORTVT\r");
        r.run();
        ASSERT_TRUE(r.ended_by.has_value());
        EXPECT_EQ(r.ended_by->exec_path, "/fake/bin/SORT-VT");
    }
    LoggerRun r;
    r.contest();
    r.resume().type("DISPLAY\r").pause(1);
    r.run();
    EXPECT_NE(r.m.row(10).find("your Clubs Name for the log"), std::string::npos);
}

}  // namespace
}  // namespace vt::test
