// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "logfiles/radio_band.h"
#include "platform/rig.h"
#include "tests/support/fake_radio.h"

namespace vt::test {
namespace {

// Checks how a radio's frequency and mode become the logger's bands and modes, and how the rig
// reader keeps up its talk with the daemon that supplies them. The first three tests are tables
// run through plain functions. The rest drive one reader against a fake radio on a fake clock: a
// test sets what the radio does, lets time pass in small steps, then looks at the last reading and
// the connection count. No real time passes, so intervals and timeouts can be checked closely.
TEST(RadioBand, FrequenciesAreTheFieldDayBandsEdgesIncluded) {
    struct Case {
        long long hz;
        const char* shown;   // null: off every band
        const char* number;  // null: not a Field Day band
    } cases[] = {
        {1800000, "160 m", "160"},      {3999999, "80 m", "80"},
        {6999999, nullptr, nullptr},    {7000000, "40 m", "40"},
        {7300000, "40 m", "40"},        {7300001, nullptr, nullptr},
        {10120000, "30 m", nullptr},    {5357000, "60 m", nullptr},
        {18100000, "17 m", nullptr},    {24940000, "12 m", nullptr},
        {14350000, "20 m", "20"},       {21450000, "15 m", "15"},
        {29700000, "10 m", "10"},       {50125000, "6 m", "6"},
        {146520000, "2 m", "2"},        {223500000, "1.25 m", "1.25"},
        {446000000, "70 cm", "440"},    {1296100000, "23 cm", "1296"},
        {10368100000, "3 cm", "10368"}, {24192000000, nullptr, nullptr},
        {0, nullptr, nullptr},          {999999999999, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto b = band_of_frequency(c.hz);
        // Fatal on a mismatch, because the lines below would otherwise compare with a null shown
        // name. At 7300000 Hz both sides are true; at 7300001 both are false and the case ends at
        // the next line.
        ASSERT_EQ(b.has_value(), c.shown != nullptr) << c.hz;
        if (!b) continue;
        EXPECT_EQ(b->shown, c.shown) << c.hz;
        // A band may have a shown name and still no number: 10120000 Hz is "30 m", but its band
        // stays empty.
        ASSERT_EQ(b->band.has_value(), c.number != nullptr) << c.hz;
        if (b->band) {
            EXPECT_EQ(b->band->number, c.number) << c.hz;
        }
    }
}

TEST(RadioBand, HamlibModesAreTheLoggersModes) {
    struct Case {
        const char* hamlib;
        RadioMode mode, apart;  // AM logged with SSB, and apart
    } cases[] = {
        {"USB", RadioMode::ssb, RadioMode::ssb},
        {"LSB", RadioMode::ssb, RadioMode::ssb},
        {"AM", RadioMode::ssb, RadioMode::am},
        {"CW", RadioMode::cw, RadioMode::cw},
        {"CWR", RadioMode::cw, RadioMode::cw},
        {"FM", RadioMode::fm, RadioMode::fm},
        {"WFM", RadioMode::fm, RadioMode::fm},
        {"PKTUSB", RadioMode::dig, RadioMode::dig},
        {"PKTLSB", RadioMode::dig, RadioMode::dig},
        {"RTTY", RadioMode::dig, RadioMode::dig},
        {"RTTYR", RadioMode::dig, RadioMode::dig},
        {"PKTFM", RadioMode::dig, RadioMode::dig},
        {"usb", RadioMode::ssb, RadioMode::ssb},
        {"", RadioMode::unknown, RadioMode::unknown},
        {"C4FM", RadioMode::unknown, RadioMode::unknown},
    };
    // Each word is read with both settings of the flag. Only the AM row differs, ssb against am;
    // "usb" shows that letter case does not matter, and empty or unlisted words give unknown.
    for (const Case& c : cases) {
        EXPECT_EQ(radio_mode(c.hamlib, false), c.mode) << c.hamlib;
        EXPECT_EQ(radio_mode(c.hamlib, true), c.apart) << c.hamlib;
    }
}

// The band file's mode word, however the club spells it, against the radio's mode.
TEST(RadioBand, AFileTakesTheModesItsNameMeans) {
    struct Case {
        const char* file;
        bool am_apart;
        std::vector<RadioMode> takes;
    } cases[] = {
        {"40-SSB", false, {RadioMode::ssb}},
        {"40-USB", false, {RadioMode::ssb}},
        {"40-PH", false, {RadioMode::ssb, RadioMode::fm, RadioMode::am}},
        {"40-PH", true, {RadioMode::ssb, RadioMode::fm, RadioMode::am}},
        {"2-FM", false, {RadioMode::fm}},
        {"40-AM", false, {RadioMode::ssb}},
        {"40-AM", true, {RadioMode::am}},
        {"40-SSB", true, {RadioMode::ssb}},
        {"40-CW", false, {RadioMode::cw}},
        {"20-DIG", false, {RadioMode::dig}},
        {"20-RTTY", false, {RadioMode::dig}},
        {"20-FT8", false, {RadioMode::dig}},
    };
    // Every mode is tried on every file, so a row proves what is refused as well as what is taken.
    // No row lists unknown, so no file may take it.
    const RadioMode all[] = {RadioMode::ssb, RadioMode::cw, RadioMode::fm,
                             RadioMode::dig, RadioMode::am, RadioMode::unknown};
    for (const Case& c : cases) {
        const auto bm = parse_band_mode(c.file);
        // Fatal, since the result is dereferenced in the loop below.
        ASSERT_TRUE(bm) << c.file;
        for (RadioMode m : all) {
            const bool expected = std::find(c.takes.begin(), c.takes.end(), m) != c.takes.end();
            EXPECT_EQ(file_mode_takes(bm->mode, m, c.am_apart), expected)
                << c.file << " " << static_cast<int>(m) << " apart " << c.am_apart;
        }
    }
}

// The order of the members matters: they are built from the top down, and the radio needs the
// clock, the rig both. Each test makes its own, so connection counts start afresh.
struct Radio {
    FakeClock clock;
    FakeRadio radio{clock};
    RigctldRig rig{radio, clock, false};
    // Reads as a wait loop does: every `step` seconds for `seconds`; the last reading.
    RigReading run(double seconds, double step = 0.05) {
        // One read comes before the clock moves, so even a short run first lets the reader act at
        // the present time.
        RigReading r = rig.read();
        for (double t = 0; t < seconds; t += step) {
            clock.advance(step);
            r = rig.read();
        }
        return r;
    }
};

TEST(Rigctld, ReadsTheFrequencyAndModeAskingAtMostTwiceASecond) {
    Radio r;
    r.radio.tune(14250000, "USB");
    RigReading got = r.run(10);
    EXPECT_TRUE(got.answering);
    EXPECT_EQ(got.hz, 14250000);
    EXPECT_EQ(got.mode, "USB");
    const auto& asked = r.radio.asked_at;
    ASSERT_GE(asked.size(), 15u);
    // The small allowance is for rounding, as the times are sums of many 0.05 steps. The size
    // check above keeps this loop from passing on too few questions.
    for (size_t i = 1; i < asked.size(); ++i) EXPECT_GE(asked[i] - asked[i - 1], 0.5 - 1e-9);
    EXPECT_EQ(r.radio.connects, 1);
    // Turned: the next answer has it.
    r.radio.tune(7030000, "CWR");
    // Just over the half second between questions, so a new one falls due within the run.
    got = r.run(0.6);
    EXPECT_EQ(got.hz, 7030000);
    EXPECT_EQ(got.mode, "CWR");
}

TEST(Rigctld, AnswersInPiecesAndOfAnyLengthAreTaken) {
    Radio r;
    r.radio.chunk = 3;
    r.radio.frequency = "14250000.000000";
    // Sixteen small letters come back as the first eight in capitals. The frequency's decimals are
    // likewise dropped from the whole number of hertz.
    r.radio.mode = "abcdefghijklmnop";  // any mode text, shown to 8
    RigReading got = r.run(2);
    EXPECT_TRUE(got.answering);
    EXPECT_EQ(got.hz, 14250000);
    EXPECT_EQ(got.mode, "ABCDEFGH");
}

// Whatever the daemon says that is not its protocol: "RIG?", the connection dropped, and a
// new one some seconds later that answers again.
TEST(Rigctld, GarbageEndsTheConnectionAndANewOneFollows) {
    // Most entries spoil one part of a good three-line answer: a sign, an exponent, too many
    // digits, a space or control byte in the mode, a passband that is no number, a fourth line.
    // The last but one gives its length because a string built from a bare pointer would stop at
    // the NUL inside it.
    const std::string cases[] = {
        "hello\n",
        "14250000\nUSB\n",  // the passband never comes
        std::string(100, 'X'),
        "14250000\n" + std::string(5000, '7') + "\n2400\n",
        "-14250000\nUSB\n2400\n",
        "1e9\nUSB\n2400\n",
        "9999999999999\nUSB\n2400\n",
        "14250000\nUS B\n2400\n",
        "14250000\n\x1b[2J\n2400\n",
        "14250000\nUSB\nwide\n",
        "14250000\nUSB\n2400\nRPRT 0\n",
        std::string("14250000\0\nUSB\n2400\n", 20),
        "\n\n\n",
    };
    for (const std::string& garbage : cases) {
        Radio r;
        r.radio.answer = garbage;
        RigReading got = r.run(2);
        EXPECT_FALSE(got.answering) << garbage;
        EXPECT_FALSE(r.radio.connected()) << garbage;
        r.radio.answer.reset();
        // Longer than the wait before a new connection, so the second one is made and has time to
        // answer. The count of 2 below is the dropped connection and this one.
        got = r.run(4);
        EXPECT_TRUE(got.answering) << garbage;
        EXPECT_EQ(got.hz, 7150000) << garbage;
        EXPECT_EQ(r.radio.connects, 2) << garbage;
    }
}

TEST(Rigctld, ARadioTheDaemonCannotReachIsRigButTheConnectionStays) {
    Radio r;
    // Two error replies, one for the frequency and one for the mode. They are proper protocol,
    // unlike the garbage above, so the connection is kept.
    r.radio.answer = "RPRT -5\nRPRT -5\n";
    EXPECT_FALSE(r.run(2).answering);
    EXPECT_TRUE(r.radio.connected());
    r.radio.answer.reset();
    // Too short for a reconnect wait: the reading can return this soon only over the connection
    // already open.
    EXPECT_TRUE(r.run(0.6).answering);
    EXPECT_EQ(r.radio.connects, 1);
}

TEST(Rigctld, SlowAnswersAreWaitedForUpToTheirBound) {
    Radio r;
    r.radio.answer_delay = 1.0;
    EXPECT_FALSE(r.rig.read().told);  // asked, not yet answered
    // Passes the one-second delay, so the answer to the question asked by the read above arrives.
    RigReading got = r.run(1.2);
    EXPECT_TRUE(got.answering);
    // The answer asked for meanwhile still comes; the one after it never does.
    r.radio.answer_delay = 30;
    got = r.run(3.5);
    EXPECT_FALSE(got.answering);
    EXPECT_FALSE(r.radio.connected());
}

TEST(Rigctld, ALostDaemonIsAskedAgainEverySomeSeconds) {
    Radio r;
    EXPECT_TRUE(r.run(1).answering);
    r.radio.hang_up();
    r.radio.listening = false;
    EXPECT_FALSE(r.run(0.6).answering);
    // Several attempts fall due in this time while nothing listens, yet the count below must stay
    // at 1.
    r.run(10);
    // Tried again, not at every wake: a refused connection every three seconds.
    EXPECT_EQ(r.radio.connects, 1);
    r.radio.listening = true;
    // Half a second more than the three-second gap between attempts, so one is sure to fall within
    // it.
    EXPECT_TRUE(r.run(3.5).answering);
    EXPECT_EQ(r.radio.connects, 2);
}

TEST(Rigctld, AConnectionThatNeverCompletesIsGivenUp) {
    Radio r;
    r.radio.connect_hangs = true;
    EXPECT_FALSE(r.run(2.5).answering);
    r.radio.connect_hangs = false;
    // Leaves time for the hanging attempt to be dropped, the wait to pass and a fresh connection
    // to answer.
    EXPECT_TRUE(r.run(4).answering);
}

}  // namespace
}  // namespace vt::test
