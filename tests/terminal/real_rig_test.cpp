// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/real_rig.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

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

// A daemon on a port of 127.0.0.1 that answers the first request of one connection and closes
// it at the second.
struct OneAnswer {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    std::thread t;
    OneAnswer() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), len), 0);
        EXPECT_EQ(::listen(listener, 1), 0);
        EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
        port = ntohs(a.sin_port);
        t = std::thread([this] {
            const int c = ::accept(listener, nullptr, nullptr);
            if (c < 0) return;
            std::string got;
            char buf[64];
            for (ssize_t n; (n = ::recv(c, buf, sizeof buf, 0)) > 0;) {
                got.append(buf, static_cast<size_t>(n));
                if (got == "f\nm\n") {
                    const std::string answer = "14250000\nUSB\n2400\n";
                    (void)::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
                } else if (got.size() >= 8) {
                    break;
                }
            }
            ::close(c);
        });
    }
    ~OneAnswer() {
        ::shutdown(listener, SHUT_RDWR);
        t.join();
        ::close(listener);
    }
};

// Reads until `answering` is as wanted or 10 s have passed; the last reading.
RigReading read_until(Rig& rig, bool answering) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    RigReading r = rig.read();
    while (r.answering != answering && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        r = rig.read();
    }
    return r;
}

// The real socket, by a host name looked up on the side: the answer read, then the closed
// connection told.
TEST(RealRig, ReadsTheDaemonByNameAndTellsItGone) {
    OneAnswer daemon;
    SystemClock clock;
    auto rig = make_rig(parse_rig_setting("rigctld:localhost:" + std::to_string(daemon.port)),
                        clock, false);
    ASSERT_NE(rig, nullptr);
    RigReading r = read_until(*rig, true);
    EXPECT_TRUE(r.answering);
    EXPECT_EQ(r.hz, 14250000);
    EXPECT_EQ(r.mode, "USB");
    EXPECT_FALSE(read_until(*rig, false).answering);
}

}  // namespace
}  // namespace vt
