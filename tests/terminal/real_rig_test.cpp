#include "platform/real_rig.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(RigSetting, NamesTheDaemonOrSaysWhatIsWrong) {
    struct Case {
        const char* text;
        bool wanted;
        const char* host;
        const char* port;
        bool refused;
    } cases[] = {
        {"", false, "127.0.0.1", "4532", false},
        {"none", false, "127.0.0.1", "4532", false},
        {"rigctld", true, "127.0.0.1", "4532", false},
        {"rigctld:shack-pi", true, "shack-pi", "4532", false},
        {"rigctld:192.168.1.20:4533", true, "192.168.1.20", "4533", false},
        {"rigctld:[::1]:4533", true, "::1", "4533", false},
        {"rigctld:[fe80::1]", true, "fe80::1", "4532", false},
        {"rigctl", true, "", "", true},
        {"rigctldx", true, "", "", true},
        {"/dev/ttyUSB0", true, "", "", true},
        {"rigctld:", true, "", "", true},
        {"rigctld:host:", true, "", "", true},
        {"rigctld:host:65536", true, "", "", true},
        {"rigctld:host:0", true, "", "", true},
        {"rigctld:host:45x", true, "", "", true},
        {"rigctld:[::1", true, "", "", true},
        {"rigctld:[::1]4533", true, "", "", true},
    };
    for (const Case& c : cases) {
        const RigSetting s = parse_rig_setting(c.text);
        EXPECT_EQ(s.wanted, c.wanted) << c.text;
        EXPECT_EQ(!s.problem.empty(), c.refused) << c.text;
        if (c.refused) continue;
        EXPECT_EQ(s.host, c.host) << c.text;
        EXPECT_EQ(s.port, c.port) << c.text;
    }
}

// A setting that cannot be used is a radio that never answers, and says why.
TEST(RigSetting, AnUnusableSettingIsARadioThatSaysWhy) {
    SystemClock clock;
    EXPECT_EQ(make_rig(parse_rig_setting(""), clock, false), nullptr);
    auto rig = make_rig(parse_rig_setting("rigctl"), clock, false);
    ASSERT_NE(rig, nullptr);
    EXPECT_FALSE(rig->read().answering);
    EXPECT_NE(rig->setting_problem(), "");
}

}  // namespace
}  // namespace vt
