// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "base/format.h"
#include "logger_fixture.h"

namespace vt::test {
namespace {

// 40-SSB has three contacts, 20-CW one; the test changes to 20-CW.
void two_bands(LoggerRun& r) {
    r.contest();
    r.m.write_records("40-SSB.BND",
                      {record("QQ1AA", "2A-ON", "10:00"), record("QQ2BB", "3A-QC", "10:05"),
                       record("QQ3CC", "1D-MB", "10:10")});
    r.records("20-CW.BND", {record("QQ4DD", "1A-ON", "11:00")});
}

const std::string old_band = record("QQ1AA", "2A-ON", "10:00") + record("QQ2BB", "3A-QC", "10:05") +
                             record("QQ3CC", "1D-MB", "10:10");

// A function key pressed while the new band loads (an operator silencing the sweep, say) waits
// for the new band's main screen: the next contact follows the new band's last one.
TEST(BandChange, AFunctionKeyDuringTheLoadNeverMovesTheNextContact) {
    struct Case {
        int fkey;
        const char* back;  // the keys that leave what the function key opened
    } cases[] = {{2, "\x1b"}, {4, "\x1b"}, {5, ""}, {6, "n"}, {7, ""}};
    for (bool mono : {false, true}) {
        for (const Case& c : cases) {
            LoggerRun r(mono);
            two_bands(r);
            r.resume().pause(0.5).fkey(3).pause(0.3).type("Y").pause(0.3).type("20cw\r");
            r.m.keys.pause(0.05).fkey(c.fkey).pause(1).type(c.back).pause(0.5);
            r.m.keys.then([&] {
                EXPECT_SCREEN_AT(r.m, 7, 29, " is now logging 20-CW ") << c.fkey << "\n"
                                                                       << r.m.dump();
                EXPECT_SCREEN_AT(r.m, 11, 5, "    2") << c.fkey << "\n" << r.m.dump();
                // The key still did its work, once the main screen stood.
                EXPECT_EQ(r.switch_shown("Sound"), c.fkey == 5 ? "OFF" : "ON ") << c.fkey;
            });
            r.m.keys.type("QQ9ZZ\r5aon\r").pause(0.5);
            r.run();
            const std::string where = "F" + std::to_string(c.fkey) + (mono ? " mono" : " color");
            EXPECT_EQ(r.band("20-CW.BND"),
                      record("QQ4DD", "1A-ON", "11:00") + record("QQ9ZZ", "5A-ON", "12:00"))
                << where << "\n"
                << r.m.dump();
            EXPECT_EQ(r.band("40-SSB.BND"), old_band) << where;
            EXPECT_SCREEN_AT(r.m, 11, 5, "    3") << where << "\n" << r.m.dump();
        }
    }
}

// However the band file and the count got out of step, a new contact goes right after the
// file's last whole record and the next number shown is the file's count + 1.
TEST(Recording, TheNewContactFollowsTheBandFilesLastRecord) {
    struct Case {
        const char* what;
        std::string file;  // the band file as changed under the waiting prompt
        std::string expect;
    } cases[] = {
        {"cut to one", record("QQ1AA", "2A-ON", "10:00"),
         record("QQ1AA", "2A-ON", "10:00") + record("QQ9ZZ", "5A-ON", "12:00")},
        {"a broken-off tail", old_band + "QQ5", old_band + record("QQ9ZZ", "5A-ON", "12:00")},
        {"one more", old_band + record("QQ4DD", "1A-ON", "11:00"),
         old_band + record("QQ4DD", "1A-ON", "11:00") + record("QQ9ZZ", "5A-ON", "12:00")},
    };
    for (const Case& c : cases) {
        LoggerRun r;
        two_bands(r);
        r.resume().pause(0.5).then([&] { r.m.tmp.write("40-SSB.BND", c.file); });
        r.m.keys.type("QQ9ZZ\r5aon\r").pause(0.5);
        r.run();
        EXPECT_EQ(r.band(), c.expect) << c.what;
        const int count = static_cast<int>(c.expect.size() / record_size);
        EXPECT_SCREEN_AT(r.m, 11, 5, using_commas(count + 1, 5)) << c.what << "\n" << r.m.dump();
        EXPECT_SCREEN_AT(r.m, 13, 41, "QQ9ZZ") << c.what;
    }
}

}  // namespace
}  // namespace vt::test
