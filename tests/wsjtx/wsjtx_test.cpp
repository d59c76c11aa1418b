// SPDX-License-Identifier: GPL-3.0-or-later
// The WSJT-X bridge: datagrams built here in WSJT-X's encoding, sent over UDP to a bridge
// running in a child process on a free port, and what it wrote and said.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "club/wsjtx_bridge.h"
#include "club/wsjtx_message.h"
#include "logfiles/folder_lock.h"
#include "tests/support/fake_machine.h"
#include "tests/wsjtx/datagrams.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::fd_adif;
using test::hh_mm;
using test::logged_adif;
using test::qso_logged;

int free_port() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

// One bridge in a child process, its output read through pipes; ended by SIGTERM.
class RunningBridge {
  public:
    // Listening on `host` (an IPv4 address) and a free port.
    explicit RunningBridge(const std::string& dir, const std::string& host = "127.0.0.1")
        : port_(free_port()), host_(host) {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) std::abort();
        const std::vector<std::string> args{dir, "--listen", host + ":" + std::to_string(port_)};
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::close(out[0]);
            ::close(err[0]);
            const int status = wsjtx::run_bridge(args, std::cout, std::cerr);
            std::cout.flush();
            std::cerr.flush();
            ::_exit(status);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        sender_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        // To a group: sent out on loopback, and looped back to this machine's members.
        in_addr lo{};
        lo.s_addr = htonl(INADDR_LOOPBACK);
        ::setsockopt(sender_, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof lo);
    }
    ~RunningBridge() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
        ::close(sender_);
    }
    void send(const std::string& datagram) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port_));
        ::inet_pton(AF_INET, host_.c_str(), &to.sin_addr);
        ::sendto(sender_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
    }
    // The next line of standard output; empty when none came in time.
    std::string line(int seconds = 5) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            if (auto nl = buf_.find('\n'); nl != std::string::npos) {
                std::string l = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return l;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
            char b[4096];
            const ssize_t n = ::read(out_, b, sizeof b);
            if (n <= 0) return "";
            buf_.append(b, static_cast<size_t>(n));
        }
    }
    // Ends it as an operator does; gives its exit status and standard error.
    std::pair<int, std::string> end(int sig = SIGTERM) {
        ::kill(pid_, sig);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ended_ = true;
        std::string err;
        char b[4096];
        ssize_t n;
        while ((n = ::read(err_, b, sizeof b)) > 0) err.append(b, static_cast<size_t>(n));
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), err};
    }
    // The exit status once it ended by itself.
    int wait_ended() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string rest_of_stderr() {
        std::string err;
        char b[4096];
        ssize_t n;
        while ((n = ::read(err_, b, sizeof b)) > 0) err.append(b, static_cast<size_t>(n));
        return err;
    }

  private:
    int port_;
    std::string host_;
    int out_ = -1, err_ = -1, sender_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    std::string buf_;
};

struct Machine {
    Machine() { ::setenv("VT_MACHINE_ID", "laptop-ft8", 1); }
    ~Machine() { ::unsetenv("VT_MACHINE_ID"); }
};

std::time_t minute_ago() {
    return std::time(nullptr) - 60;
}

TEST(WsjtxBridge, BothMessagesOfOneContactGiveOneRecordAsTheLoggerWritesIt) {
    test::TempDir dir;
    RunningBridge bridge(dir.path());
    ASSERT_NE(bridge.line().find("Listening for WSJT-X on 127.0.0.1:"), std::string::npos);
    const std::time_t t = minute_ago();
    bridge.send(logged_adif(fd_adif("k1abc", t)));
    bridge.send(qso_logged("K1ABC", t, 14075512, "2A CT"));
    // The second contact comes in "QSO Logged" first, its exchange from that message alone.
    bridge.send(qso_logged("W9XYZ", t + 30, 14076000, "12B-IL", 2));
    bridge.send(logged_adif(fd_adif("W9XYZ", t + 30, "20m", "12B", "IL"), 3));
    EXPECT_EQ(bridge.line(), "20-DIG  #1  K1ABC  2A-CT  " + hh_mm(t));
    EXPECT_EQ(bridge.line(), "20-DIG  #2  W9XYZ  12B-IL  " + hh_mm(t + 30));
    auto [status, err] = bridge.end();
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(dir.read("20-DIG.BND"),
              "K1ABC   2A-CT    " + hh_mm(t) + "W9XYZ   12B-IL   " + hh_mm(t + 30));
}

TEST(WsjtxBridge, TheTwoMessagesOfOneContactGiveOneLineWhicheverCanBeUsed) {
    test::TempDir dir;
    RunningBridge bridge(dir.path());
    bridge.line();
    const std::time_t t = minute_ago();
    // "QSO Logged" without the exchange, then the ADIF with it; and the other way round.
    bridge.send(qso_logged("K1ABC", t, 14074000, ""));
    bridge.send(logged_adif(fd_adif("K1ABC", t)));
    bridge.send(logged_adif(fd_adif("K2ABC", t)));
    bridge.send(qso_logged("K2ABC", t, 14074000, ""));
    // A contact refused in both: said once.
    bridge.send(qso_logged("K3ABC", t, 10136000, "2A CT"));
    bridge.send(logged_adif(fd_adif("K3ABC", t, "30m")));
    // The ADIF unreadable, "QSO Logged" good: that one is logged.
    bridge.send(qso_logged("K4ABC", t, 14074000, "2A CT"));
    bridge.send(logged_adif("<call:5>K4ABC <band:3>20m <eor>"));
    // "QSO Logged" alone is logged too, once its ADIF is not coming.
    bridge.send(qso_logged("K5ABC", t, 14074000, "2A CT"));
    EXPECT_EQ(bridge.line(), "20-DIG  #1  K1ABC  2A-CT  " + hh_mm(t));
    EXPECT_EQ(bridge.line(), "20-DIG  #2  K2ABC  2A-CT  " + hh_mm(t));
    EXPECT_NE(bridge.line().find(": band 30m is no Field Day band"), std::string::npos);
    EXPECT_EQ(bridge.line(), "20-DIG  #3  K4ABC  2A-CT  " + hh_mm(t));
    EXPECT_EQ(bridge.line(), "20-DIG  #4  K5ABC  2A-CT  " + hh_mm(t));
    bridge.send("nothing");
    EXPECT_NE(bridge.line().find("wrong magic number"), std::string::npos);
    EXPECT_EQ(bridge.end().first, 0);
    EXPECT_EQ(dir.read("20-DIG.BND").size(), 4 * 22u);
}

TEST(WsjtxBridge, TakesTheFoldersOwnDigitalFileOfTheBandAndTheBandFromTheFrequency) {
    test::TempDir dir;
    dir.write("40-DG.BND", "W1AW    1A-CT    10:00");
    dir.write("40-CW.BND", "");
    RunningBridge bridge(dir.path());
    bridge.line();
    const std::time_t t = minute_ago();
    bridge.send(qso_logged("N0CALL", t, 7074000, "3A MN"));  // 40 m by its frequency
    bridge.send(qso_logged("W1AW", t, 7074500, "1A CT"));    // again on the band: a duplicate
    EXPECT_EQ(bridge.line(), "40-DG  #2  N0CALL  3A-MN  " + hh_mm(t));
    EXPECT_EQ(bridge.line(), "40-DG  #3  W1AW  1A-CT  " + hh_mm(t) + "  duplicate of #1");
    bridge.end();
    EXPECT_EQ(dir.read("40-CW.BND"), "");
    EXPECT_FALSE(dir.exists("40-DIG.BND"));
}

TEST(WsjtxBridge, AMulticastAddressJoinsTheGroup) {
    test::TempDir dir;
    RunningBridge bridge(dir.path(), "239.255.42.99");
    ASSERT_NE(bridge.line().find("Listening for WSJT-X on 239.255.42.99:"), std::string::npos);
    const std::time_t t = minute_ago();
    bridge.send(logged_adif(fd_adif("K1ABC", t)));
    EXPECT_EQ(bridge.line(), "20-DIG  #1  K1ABC  2A-CT  " + hh_mm(t));
    EXPECT_EQ(bridge.end().first, 0);
}

TEST(WsjtxBridge, RefusesEachFaultyMessageWithItsReasonAndWritesNothing) {
    test::TempDir dir;
    RunningBridge bridge(dir.path());
    bridge.line();
    const std::time_t t = minute_ago();
    const std::string good = logged_adif(fd_adif("K1ABC", t));
    std::string wrong_magic = good;
    wrong_magic[0] = '\x12';
    std::string wrong_schema = good;
    wrong_schema[7] = 9;
    std::string long_id = test::header(12).b;
    long_id.replace(12, 4, std::string("\x00\x00\x10\x00", 4));
    struct Case {
        std::string datagram, reason;
    };
    const std::vector<Case> cases = {
        {wrong_magic, "wrong magic number 0x12bccbda"},
        {wrong_schema, "schema 9 is not read here (2 or 3 is)"},
        {good.substr(0, 10), "message ends inside its header"},
        {good.substr(0, good.size() - 20), "length of the ADIF record ("},
        {long_id, "length of the client id (4096 bytes) runs past the end of the message"},
        {std::string(20000, 'x'), "message of 20000 bytes is too long"},
        {qso_logged("K1AAC", t, 14074000, "2A CT").substr(0, 60), "message ends inside the"},
        {logged_adif(fd_adif("K1\x1b[2JX", t)),
         "call K1\\x1b[2JX is not one the log holds (3 to 8 letters and digits)"},
        {logged_adif(fd_adif("K1ABC/P", t)), "call K1ABC/P is not one the log holds"},
        {logged_adif(fd_adif("K1ABC", t, "20m", "2A", "C\a")),
         "exchange 2A C\\x07 is no class and section (as 2A CT)"},
        {qso_logged("K1ACC", t, 14074000, "599 CT"), "exchange 599 CT is no class and section"},
        {qso_logged("K1ADC", t, 14074000, ""), "no class and section received"},
        {logged_adif(fd_adif("K1AEC", t, "30m")), "band 30m is no Field Day band"},
        {qso_logged("K1AFC", t, 18100000, "2A CT"), "band 17m is no Field Day band"},
        {qso_logged("K1AGC", t, 15000000, "2A CT"), "frequency 15.000 MHz is on no amateur band"},
        {logged_adif(fd_adif("K1AHC", t - 3 * 86400)),
         "more than a day from this laptop's clock ("},
        {qso_logged("K1AIC", t + 400 * 86400, 14074000, "2A CT"), "more than a day from"},
        {logged_adif("<call:5>K1AJC <band:3>20m <eor>"), "no date and time"},
        {logged_adif("<call:50>K1AKC <eor>"), "ADIF field CALL runs past the end of the record"},
        {logged_adif(fd_adif("K1ALC", t) + fd_adif("K2ABC", t)), "more than one ADIF record"},
    };
    for (const auto& c : cases) {
        bridge.send(c.datagram);
        const std::string l = bridge.line();
        EXPECT_EQ(l.rfind("refused from 127.0.0.1:", 0), 0u) << l;
        EXPECT_NE(l.find(c.reason), std::string::npos) << l;
        for (char ch : l) EXPECT_TRUE(ch >= 32 && ch < 127) << l;
    }
    // A band file holding the most contacts the logger numbers takes no more.
    std::string full;
    for (int i = 0; i < 9999; ++i) full += "W1AW    1A-CT    10:00";
    dir.write("10-DIG.BND", full);
    bridge.send(logged_adif(fd_adif("N1FULL", t, "10m")));
    EXPECT_EQ(bridge.line(),
              "N1FULL not logged: 10-DIG holds 9999 contacts, the most a band file takes");
    EXPECT_EQ(dir.read("10-DIG.BND"), full);
    // Heartbeats, status and decodes are read past without a word.
    bridge.send(test::header(0).u32(3).text("2.6.1").text("").b);
    bridge.send(test::header(2).u8(1).u32(0).b);
    bridge.send(good);
    EXPECT_EQ(bridge.line().find("20-DIG  #1  K1ABC"), 0u);
    EXPECT_EQ(bridge.end().first, 0);
    EXPECT_EQ(dir.read("20-DIG.BND").size(), 22u);
}

TEST(WsjtxBridge, AClubStationIsClaimedLockedAndSaysWhoHasTheCallAlready) {
    Machine machine;
    test::TempDir club;
    club.write("CLUB.DAT", "\"Hilltop ARC\"\r\n");
    fs::create_directories(club.file("FT8"));
    fs::create_directories(club.file("STN2"));
    club.write("STN2/STATION.DAT", "\"STN2\"\r\n\"laptop-two\"\r\n");
    RunningBridge bridge(club.file("FT8"));
    ASSERT_NE(bridge.line().find("(station FT8)"), std::string::npos);
    EXPECT_EQ(club.read("FT8/STATION.DAT"), "\"FT8\"\r\n\"laptop-ft8\"\r\n");
    // A logger started there now is refused with the bridge's name.
    FolderLock other;
    auto holder = other.acquire(club.file("FT8"), "VT-COLOR");
    ASSERT_TRUE(holder);
    EXPECT_TRUE(holder->in_use);
    EXPECT_EQ(holder->text.rfind("vt-club wsjtx, process ", 0), 0u) << holder->text;

    // The club's first contact starts the event.
    const std::time_t t = minute_ago();
    bridge.send(logged_adif(fd_adif("W9XYZ", t)));
    EXPECT_EQ(bridge.line(), "20-DIG  #1  W9XYZ  2A-CT  " + hh_mm(t));
    EXPECT_TRUE(club.exists("FT8/StarTime.DAT"));
    // Calls STN2 has: still written, with whose they are, on the club's spelling of the band.
    club.write("STN2/20-DIG.BND", "W1AW    1A-CT    10:00K1ABC   2A-CT    10:05");
    club.write("STN2/40-DG.BND", "N0CALL  3A-MN    10:07");
    bridge.send(logged_adif(fd_adif("K1ABC", t)));
    bridge.send(qso_logged("N0CALL", t, 7074000, "3A MN"));
    EXPECT_EQ(bridge.line(), "20-DIG  #2  K1ABC  2A-CT  " + hh_mm(t) + "  duplicate of STN2 #2");
    EXPECT_EQ(bridge.line(), "40-DG  #1  N0CALL  3A-MN  " + hh_mm(t) + "  duplicate of STN2 #1");
    EXPECT_EQ(bridge.end(SIGINT).first, 0);
    EXPECT_EQ(club.read("FT8/20-DIG.BND"),
              "W9XYZ   2A-CT    " + hh_mm(t) + "K1ABC   2A-CT    " + hh_mm(t));
}

TEST(WsjtxBridge, RefusesAnotherLaptopsStationAndABusyFolderWritingNothing) {
    Machine machine;
    test::TempDir club;
    club.write("CLUB.DAT", "\"Hilltop ARC\"\r\n");
    fs::create_directories(club.file("STN2"));
    club.write("STN2/STATION.DAT", "\"STN2\"\r\n\"laptop-two\"\r\n");
    std::ostringstream out, err;
    EXPECT_EQ(wsjtx::run_bridge({club.file("STN2")}, out, err), 1);
    EXPECT_NE(err.str().find("station folder STN2 belongs to laptop laptop-two"),
              std::string::npos);
    EXPECT_FALSE(club.exists("STN2/.vt-lock"));
    std::ostringstream out1, err1;
    EXPECT_EQ(wsjtx::run_bridge({club.path()}, out1, err1), 1);
    EXPECT_NE(err1.str().find("is the club folder: give the station's folder"), std::string::npos);
    EXPECT_FALSE(club.exists(".vt-lock"));

    test::TempDir busy;
    FolderLock logger;
    ASSERT_FALSE(logger.acquire(busy.path(), "VT-COLOR"));
    std::ostringstream out2, err2;
    EXPECT_EQ(wsjtx::run_bridge({busy.path()}, out2, err2), 1);
    EXPECT_NE(err2.str().find("in use by VT-COLOR, process"), std::string::npos) << err2.str();

    for (const auto& args :
         std::vector<std::vector<std::string>>{{},
                                               {busy.path(), "--listen", "localhost"},
                                               {busy.path(), "--listen", "1.2.3.4:0"},
                                               {busy.path(), "--frob"}}) {
        std::ostringstream o, e;
        EXPECT_EQ(wsjtx::run_bridge(args, o, e), 2) << e.str();
    }
}

TEST(WsjtxBridge, ARefusedWriteIsSaidAndTriedAgainUntilItGoesThrough) {
    test::TempDir dir;
    // A folder in the band file's place: every write of the contact fails.
    fs::create_directories(dir.file("20-DIG.BND"));
    RunningBridge bridge(dir.path());
    bridge.line();
    const std::time_t t = minute_ago();
    bridge.send(logged_adif(fd_adif("K1ABC", t)));
    const std::string said = bridge.line();
    EXPECT_EQ(said.rfind("K1ABC on 20-DIG NOT logged yet: ", 0), 0u) << said;
    EXPECT_NE(said.find("(trying again every 2 s)"), std::string::npos) << said;
    bridge.send(qso_logged("K1ABC", t, 14074000, "2A CT"));
    fs::remove(dir.file("20-DIG.BND"));
    EXPECT_EQ(bridge.line(10), "20-DIG  #1  K1ABC  2A-CT  " + hh_mm(t));
    EXPECT_EQ(bridge.end().first, 0);
    EXPECT_EQ(dir.read("20-DIG.BND"), "K1ABC   2A-CT    " + hh_mm(t));
}

TEST(WsjtxBridge, EndedWhileAContactWaitsForTheDiskItSaysSoAndFails) {
    test::TempDir dir;
    fs::create_directories(dir.file("20-DIG.BND"));
    RunningBridge bridge(dir.path());
    bridge.line();
    bridge.send(logged_adif(fd_adif("K1ABC", minute_ago())));
    bridge.line();
    auto [status, err] = bridge.end();
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("NOT logged: K1ABC 2A-CT"), std::string::npos) << err;
}

TEST(WsjtxDecode, ATimeGivenWithAnOffsetFromUtcIsLoggedInUtc) {
    // 13:00 at UTC-1 is 14:00 UTC.
    const std::time_t now = std::time(nullptr) / 86400 * 86400 + 14 * 3600;
    std::string d = qso_logged("K1ABC", now, 14074000, "2A CT");
    test::Datagram local;
    local.u64(static_cast<std::uint64_t>(now / 86400 + 2440588)).u32(13 * 3600 * 1000).u8(2);
    local.u32(static_cast<std::uint32_t>(-3600));
    d.replace(22, 13, local.b);  // the end time, after the header
    const auto got = wsjtx::decode(d, now);
    ASSERT_EQ(got.kind, wsjtx::Decoded::Kind::contact) << got.reason;
    EXPECT_EQ(got.contact.time, "14:00");
    EXPECT_EQ(got.contact.when, now);
}

TEST(WsjtxAdif, ReadsTheOneRecordsFieldsPastItsHeader) {
    auto r = wsjtx::read_adif_record(
        "WSJT-X <programid:6>WSJT-X <EOH>\n<Call:5:S>K1ABC<band:3>20m <CALL:4>W1AW <eor>\n");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.fields["CALL"], "K1ABC");  // the first one counts
    EXPECT_EQ(r.fields["BAND"], "20m");
    EXPECT_EQ(r.fields.count("PROGRAMID"), 0u);
    for (std::string_view bad : {"", "<call:5>K1A", "<call:x>K1ABC", "<call:5", "<:5>K1ABC"})
        EXPECT_NE(wsjtx::read_adif_record(bad).error, "") << bad;
}

}  // namespace
}  // namespace vt
