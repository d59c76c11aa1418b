#include <gtest/gtest.h>

#include "logger_fixture.h"

namespace vt::test {
namespace {

TEST(ContestFlow, FirstStartToFirstContactDuplicateAndQuit) {
    for (bool mono : {false, true}) {
        LoggerRun r(mono);
        r.m.keys.type("Test Radio Club\r").type("40ssb\r");  // club, then band 40-SSB
        r.m.keys.type("qq7xy\r").type("5aon\r");              // first contact
        r.m.keys.type("QQ7XY\r").pause(1).type("\r");        // a duplicate, any key
        r.m.keys.type("END\r").type("Y");
        r.run();
        EXPECT_TRUE(r.returned) << mono << "\n" << r.m.dump();
        EXPECT_EQ(r.m.tmp.read("ClubName.DAT"), "\"Test Radio Club\"\r\n");
        EXPECT_EQ(r.m.tmp.read("PresBand.DAT"), "\"40-SSB.BND\"\r\n");
        EXPECT_EQ(r.band(), "QQ7XY   5A-ON    12:00");
        EXPECT_TRUE(r.m.tmp.exists("StarTime.DAT"));
        EXPECT_EQ(r.st().contact_number, 2);
    }
}

TEST(ContestFlow, ResumeGivesNextNumberLastContactAndDuplicate) {
    LoggerRun r;
    r.contest();
    r.records("40-SSB.BND", {record("QQ1AA", "2A-ON", "10:00"),
                                     record("QQ2BB", "3A-QC", "10:05"),
                                     record("QQ3CC", "1D-MB", "10:10")});
    r.resume().pause(2);
    r.run();
    EXPECT_EQ(r.st().contact_number, 4);
    EXPECT_EQ(r.m.at(11, 5, 5), "    4");
    EXPECT_EQ(r.m.at(13, 20, 5), "10:10");
    EXPECT_EQ(r.m.at(13, 41, 8), "QQ3CC   ");
    EXPECT_EQ(r.m.at(10, 4, 9), " Contact ");

    LoggerRun again;
    again.contest();
    again.records("40-SSB.BND", {record("QQ3CC", "1D-MB", "10:10")});
    again.resume().type("QQ3CC\r").pause(1);
    again.run();
    EXPECT_EQ(again.m.at(15, 27, 27), " PRESS <ENTER> TO CONTINUE ");
    EXPECT_EQ(again.m.at(13, 5, 4), "   1");
    EXPECT_EQ(again.m.at(13, 41, 5), "QQ3CC");
}

}  // namespace
}  // namespace vt::test
