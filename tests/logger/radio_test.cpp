// SPDX-License-Identifier: GPL-3.0-or-later
// The radio at the call-sign prompt: its frequency on row 3, the band guard on row 25 while it
// is not on the band-mode logged, the F3 offer, and "RIG?" with logging going on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "logger_fixture.h"
#include "tests/support/fake_radio.h"

namespace vt::test {
namespace {

const std::string key_line =
    " F1=Help  F2=Log   F3=Band   F4=Clock   F5 Sound|ON    F6=KILL   F7 Printer|OFF ";

std::string padded(const std::string& guard) {
    std::string line = " " + guard;
    line.resize(80, ' ');
    return line;
}

TEST(Radio, FrequencyAndModeStandAtTheRightOfRowThree) {
    for (bool mono : {false, true}) {
        LoggerRun r(mono);
        RadioOn radio(r.m);
        r.contest();
        radio.radio.tune(7150000, "LSB");
        r.resume().pause(1).then([&] {
            EXPECT_SCREEN_AT(r.m, 3, 60, "           7.150 LSB") << r.m.dump();
            EXPECT_EQ(r.m.row(25), key_line);
            EXPECT_EQ(r.m.screen.cell(3, 79).fg, mono ? 15 : 11);
        });
        r.m.keys.then([&] { radio.radio.tune(1296100000, "PKTUSB"); }).pause(1).then([&] {
            EXPECT_SCREEN_AT(r.m, 3, 60, "     1296.100 PKTUSB");
        });
        r.m.keys.then([&] { radio.radio.listening = false, radio.radio.hang_up(); }).pause(1);
        r.m.keys.then([&] {
            EXPECT_SCREEN_AT(r.m, 3, 60, "                RIG?");
            EXPECT_EQ(r.m.screen.cell(3, 79).fg, mono ? 15 : 12);
        });
        r.run();
    }
}

// Until the radio has answered or failed, nothing shows: no "RIG?" at every start.
TEST(Radio, NothingShowsBeforeTheFirstAnswerOrFailure) {
    LoggerRun r;
    RadioOn radio(r.m);
    r.contest();
    radio.radio.answer_delay = 1e9;
    r.resume().pause(0.5).then([&] { EXPECT_SCREEN_AT(r.m, 3, 60, std::string(20, ' ')); });
    r.m.keys.pause(2).then([&] { EXPECT_SCREEN_AT(r.m, 3, 60, "                RIG?"); });
    r.run();
}

// The guard compares the band and the mode, whatever the band file's spelling.
TEST(Radio, TheGuardComparesBandAndModeNotTheFilesSpelling) {
    struct Case {
        const char* file;
        long long hz;
        const char* mode;
        const char* guard;  // empty: none
        bool am_apart = false;
    } cases[] = {
        {"40-SSB", 14250000, "USB", "Radio on 20 m SSB, logging 40-SSB: F3 changes band"},
        {"40-SSB", 7150000, "LSB", ""},
        {"40-PH", 7150000, "LSB", ""},
        {"40-PH", 7290000, "AM", ""},
        {"40-SSB", 7290000, "AM", ""},
        {"40-SSB", 7290000, "AM", "Radio on 40 m AM, logging 40-SSB: F3 changes band", true},
        {"40-AM", 7290000, "AM", "", true},
        {"40-CW", 7030000, "CWR", ""},
        {"40-CW", 7030000, "USB", "Radio on 40 m SSB, logging 40-CW: F3 changes band"},
        {"2-SSB", 146520000, "FM", "Radio on 2 m FM, logging 2-SSB: F3 changes band"},
        {"2-FM", 146520000, "WFM", ""},
        {"20-DIG", 14074000, "PKTUSB", ""},
        {"20-FT8", 14074000, "USB", "Radio on 20 m SSB, logging 20-FT8: F3 changes band"},
        {"75-SSB", 3900000, "LSB", ""},
        {"440-FM", 446000000, "FM", ""},
        {"40-CW", 7000000, "CW", ""},
        {"40-CW", 6999999, "CW", "Radio on 6.999 MHz CW, off the amateur bands: logging 40-CW"},
        {"40-CW", 10120000, "CW", "Radio on 30 m CW, no Field Day band: logging 40-CW"},
        // A mode the logger does not know is not told apart from the one logged.
        {"40-SSB", 7150000, "C4FM", ""},
        {"40-SSB", 14250000, "C4FM", "Radio on 20 m C4FM, logging 40-SSB: F3 changes band"},
    };
    for (const Case& c : cases) {
        LoggerRun r;
        RadioOn radio(r.m, c.am_apart);
        r.contest(std::string(c.file) + ".BND");
        radio.radio.tune(c.hz, c.mode);
        r.resume().pause(1).then([&] {
            EXPECT_EQ(r.m.row(25), *c.guard ? padded(c.guard) : key_line)
                << c.file << " " << c.hz << " " << c.mode << "\n"
                << r.m.dump();
        });
        r.run();
    }
}

// Turned while the prompt waits, the guard comes without a key, and goes when the radio is
// back; a contact typed meanwhile is logged where the operator logs it.
TEST(Radio, TheGuardComesAndGoesAsTheRadioIsTurned) {
    LoggerRun r;
    RadioOn radio(r.m);
    r.contest();
    const std::string guard = padded("Radio on 20 m SSB, logging 40-SSB: F3 changes band");
    r.resume().pause(2).then([&] { radio.radio.tune(14250000, "USB"); }).pause(1).then([&] {
        EXPECT_EQ(r.m.row(25), guard);
    });
    r.m.keys.type("QQ7XY\r5aon\r").pause(0.5).then([&] { EXPECT_EQ(r.m.row(25), guard); });
    r.m.keys.then([&] { radio.radio.tune(7150000, "LSB"); }).pause(1).then([&] {
        EXPECT_EQ(r.m.row(25), key_line);
        // The key line as it was drawn, colours too.
        EXPECT_EQ(r.m.screen.cell(25, 2).bg, 4);
        EXPECT_EQ(r.m.screen.cell(25, 2).fg, 15);
    });
    r.run();
    EXPECT_EQ(r.band(), record("QQ7XY", "5A-ON", "12:00"));
    EXPECT_EQ(r.m.tmp.read("PresBand.DAT"), "\"40-SSB.BND\"\r\n");
}

// F3 then offers the radio's band-mode, spelt as the club spells its band files; ENTER takes
// it, and the guard is gone on the new band.
TEST(Radio, F3OffersTheRadiosBandModeAndEnterTakesIt) {
    struct Case {
        const char* file;
        std::vector<std::string> others;  // the club's other band files
        long long hz;
        const char* mode;
        const char* offer;
    } cases[] = {
        {"40-SSB", {}, 14250000, "USB", "20-SSB"},
        {"40-PH", {}, 14250000, "USB", "20-PH"},
        {"40-SSB", {"20-PH.BND"}, 14250000, "USB", "20-PH"},
        {"40-SSB", {"20-CW.BND"}, 14250000, "USB", "20-SSB"},
        {"40-SSB", {}, 14074000, "PKTUSB", "20-DIG"},
        {"40-CW", {}, 7150000, "LSB", "40-SSB"},
        {"40-SSB", {}, 446000000, "FM", "440-FM"},
    };
    for (const Case& c : cases) {
        LoggerRun r;
        RadioOn radio(r.m);
        r.contest(std::string(c.file) + ".BND");
        for (const auto& f : c.others) r.records(f, {record("QQ1AA", "1A-ON", "10:00")});
        radio.radio.tune(c.hz, c.mode);
        r.resume().pause(1).fkey(3).pause(0.5).type("Y").pause(1).then([&] {
            EXPECT_SCREEN_AT(r.m, 13, 25,
                             std::string("<ENTER> will take ") + c.offer + ", the radio's band")
                << r.m.dump();
        });
        r.m.keys.enter().pause(2).then([&] {
            EXPECT_SCREEN_AT(r.m, 7, 29, std::string(" is now logging ") + c.offer + " ");
            EXPECT_EQ(r.m.row(25), key_line);
        });
        r.run();
        EXPECT_EQ(r.m.tmp.read("PresBand.DAT"), "\"" + std::string(c.offer) + ".BND\"\r\n")
            << c.file << " " << c.hz;
    }
}

// With the radio on the band logged, the band prompt is as it always was.
TEST(Radio, NoOfferWhenTheRadioIsOnTheBandLogged) {
    LoggerRun r;
    RadioOn radio(r.m);
    r.contest();
    r.resume().pause(1).fkey(3).pause(0.5).type("Y").pause(1).then(
        [&] { EXPECT_SCREEN_AT(r.m, 13, 25, "<ENTER> will re-accept 40-SSB"); });
    r.m.keys.enter().pause(1);
    r.run();
    EXPECT_EQ(r.m.tmp.read("PresBand.DAT"), "\"40-SSB.BND\"\r\n");
}

// A radio that stops answering, answers garbage or slowly: "RIG?", no guard, and every key
// taken as it comes.
TEST(Radio, ASilentOrBrokenRadioIsRigAndLoggingGoesOn) {
    const std::vector<std::function<void(FakeRadio&)>> faults = {
        [](FakeRadio& f) { f.answer_delay = 1e9; },
        [](FakeRadio& f) { f.answer = std::string("\x1b[2J\x07garbage\n\n\n", 13); },
        [](FakeRadio& f) { f.answer = std::string(100000, 'Z'); },
        [](FakeRadio& f) {
            f.hang_up();
            f.listening = false;
        },
        [](FakeRadio& f) { f.connect_hangs = true, f.hang_up(); },
    };
    for (size_t i = 0; i < faults.size(); ++i) {
        LoggerRun r;
        RadioOn radio(r.m);
        r.contest();
        radio.radio.tune(14250000, "USB");
        r.resume().pause(1).then([&] { faults[i](radio.radio); }).pause(4).then([&] {
            EXPECT_SCREEN_AT(r.m, 3, 60, "                RIG?") << i << "\n" << r.m.dump();
            EXPECT_EQ(r.m.row(25), key_line) << i;
        });
        r.m.keys.paste("QQ7XY\r5aon\rQQ8AB\r2aon\r").pause(0.5);
        r.run();
        EXPECT_EQ(r.band(), record("QQ7XY", "5A-ON", "12:00") + record("QQ8AB", "2A-ON", "12:00"))
            << i;
        for (int row = 1; row <= 25; ++row)
            EXPECT_EQ(r.m.row(row).find('\x1b'), std::string::npos) << i << " row " << row;
    }
}

// In a club, row 25 may carry the club's note. A sync conflict of this station keeps it from
// the guard; a lesser note gives way to the guard and is back when the radio is.
TEST(Radio, TheGuardAndTheClubsNoteShareRowTwentyFive) {
    namespace fs = std::filesystem;
    ::setenv("VT_MACHINE_ID", "laptop-one", 1);
    for (bool conflict : {true, false}) {
        LoggerRun r;
        const std::string club = r.m.tmp.path(), own = club + "/STN1";
        auto write = [&](const std::string& path, const std::string& bytes) {
            fs::create_directories(fs::path(club + "/" + path).parent_path());
            std::ofstream(club + "/" + path, std::ios::binary) << bytes;
        };
        write("CLUB.DAT", "\"Hilltop ARC\"\r\n");
        write("STN1/ClubName.DAT", "\"Hilltop ARC\"\r\n");
        write("STN1/PresBand.DAT", "\"40-SSB.BND\"\r\n");
        write("STN1/StarTime.DAT", "43200\r\n");
        write("STN1/STATION.DAT", "\"STN1\"\r\n\"laptop-one\"\r\n");
        write("STN1/40-SSB.BND", record("QQ1AA", "2A-ON", "12:01"));
        if (conflict) {
            write("STN1/STATION.sync-conflict-20270624-181500-ABCDEF7.DAT",
                  "\"STN1\"\r\n\"laptop-two\"\r\n");
        } else {
            write("EVIL8/40-SSB.BND", record("QQ8BB", "1A-NH", "12:00"));
            ASSERT_EQ(::truncate((club + "/EVIL8/40-SSB.BND").c_str(), 1100000000000LL), 0);
        }
        r.m.dir = ContestDir(own);
        write_band_listing(r.m.dir, "DIR-FILE");
        RadioOn radio(r.m);
        radio.radio.tune(14250000, "USB");
        const std::string note = conflict ? "Sync conflict" : "too large";
        r.resume().pause(1).then([&] {
            if (conflict)
                EXPECT_NE(r.m.row(25).find(note), std::string::npos) << r.m.row(25);
            else
                EXPECT_EQ(r.m.row(25),
                          padded("Radio on 20 m SSB, logging 40-SSB: F3 changes band"));
        });
        r.m.keys.then([&] { radio.radio.tune(7150000, "LSB"); }).pause(1).then([&] {
            EXPECT_NE(r.m.row(25).find(note), std::string::npos) << conflict << r.m.row(25);
        });
        r.run();
        ASSERT_FALSE(r.ended_by) << r.m.dump();
    }
    ::unsetenv("VT_MACHINE_ID");
}

// The wait loop wakes often enough for the radio, and the radio is asked at most twice a
// second however fast the keys come.
TEST(Radio, TheRadioIsAskedAtMostTwiceASecond) {
    LoggerRun r;
    RadioOn radio(r.m);
    r.contest();
    r.resume().pause(10);
    for (int i = 0; i < 20; ++i) r.m.keys.type("QQ").key(Key::backspace).key(Key::backspace);
    r.m.keys.pause(1);
    r.run();
    const auto& asked = radio.radio.asked_at;
    ASSERT_GE(asked.size(), 16u);
    for (size_t i = 1; i < asked.size(); ++i) EXPECT_GE(asked[i] - asked[i - 1], 0.5 - 1e-9);
}

}  // namespace
}  // namespace vt::test
