#include <gtest/gtest.h>

#include <functional>

#include "logger_fixture.h"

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
        {5, "", [](LoggerRun& r) { return r.st().sound_on == 0; }},
        {7, "", [](LoggerRun& r) { return r.st().printer_on == 1 && !r.m.printer.raw.empty(); }},
        // The kill question, answered N: the contact stays.
        {6, "n", [](LoggerRun& r) { return r.st().contact_number == 2; }},
        // Help, then the clock set screen again.
        {1, "x", [](LoggerRun& r) { return r.m.at(13, 28, 25) == "F1 for HELP <ESC> to quit"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fkey);
        LoggerRun r;
        r.contest();
        r.records("40-SSB.BND", {record("QQ1AA", "1A-ON", "10:00")});
        // 44 hours is refused: the rising alert plays, and the key comes in during it.
        r.resume().pause(0.5).fkey(4).pause(0.5).type("44\r").fkey(c.fkey).pause(1).type(c.then).pause(1);
        EXPECT_NO_THROW(r.run());
        EXPECT_FALSE(r.ended_by.has_value()) << r.m.dump();
        EXPECT_FALSE(r.m.tmp.exists("err-log.dat"));
        EXPECT_TRUE(c.went_on(r)) << r.m.dump();
    }
}

}  // namespace
}  // namespace vt::test
