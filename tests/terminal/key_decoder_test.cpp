// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace vt {
namespace {

// Every key the bytes make, the ESC delay counted as run out at the end.
std::vector<int> decode(KeyDecoder& d, std::string_view bytes) {
    d.feed(bytes);
    // The first loop takes the keys that are already certain. next(true) then stops waiting for
    // more bytes, so a lone ESC or a cut sequence still comes out as a key.
    std::vector<int> keys;
    while (auto k = d.next()) keys.push_back(k->code);
    while (auto k = d.next(true)) keys.push_back(k->code);
    return keys;
}
// A new decoder each time, so no held bytes or added sequences pass from one case to the next.
std::vector<int> decode(std::string_view bytes) {
    KeyDecoder d;
    return decode(d, bytes);
}

// The bytes are a std::string, not a C string, so that a case can hold a NUL.
struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
};

TEST(KeyDecoder, RealByteStrings) {
    // The code for input that is one key press but has no code of its own. Its bytes are used up
    // together: ESC [ 9 9 ~ gives one unknown key, not five keys.
    const int u = Key::unknown;
    // Shift and ctrl are dropped, so shifted F1 is plain F1. The parameters count as well as the
    // last letter: ESC [1;5R is ctrl F3, but ESC [12;40R is a cursor report and gives one unknown
    // key. Some strings are split in two because a hex escape would take in the digit or the 'a'
    // that follows.
    const std::vector<Case> cases = {
        {"letters", "aZ9 ", {'a', 'Z', '9', ' '}},
        {"enter as CR and as LF", "\r\n", {Key::enter, Key::enter}},
        {"backspace as BS and DEL", "\x08\x7f", {Key::backspace, Key::backspace}},
        {"control keys are plain", "\x03\x13\x11\x1a\x1c", {3, 19, 17, 26, 28}},
        {"lone ESC", "\x1b", {Key::escape}},
        {"ESC ESC", "\x1b\x1b", {Key::escape, Key::escape}},
        {"ESC before ENTER", "\x1b\r", {Key::escape, Key::enter}},
        {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {Key::f1, Key::f2, Key::f3, Key::f4}},
        {"xterm F5-F7", "\x1b[15~\x1b[17~\x1b[18~", {Key::f5, Key::f6, Key::f7}},
        {"xterm shifted F1", "\x1b[1;2P", {Key::f1}},
        {"xterm ctrl F3", "\x1b[1;5R", {Key::f3}},
        {"xterm shifted F7", "\x1b[18;2~", {Key::f7}},
        {"old xterm modifier", "\x1bO2Q", {Key::f2}},
        {"vt220 and rxvt F1-F7",
         "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[18~",
         {Key::f1, Key::f2, Key::f3, Key::f4, Key::f5, Key::f6, Key::f7}},
        {"rxvt ctrl F1", "\x1b[11^", {Key::f1}},
        {"linux console F1-F5",
         "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
         {Key::f1, Key::f2, Key::f3, Key::f4, Key::f5}},
        {"ESC digit is a function key",
         "\x1b"
         "1\x1b"
         "7",
         {Key::f1, Key::f7}},
        {"ESC 8 is not",
         "\x1b"
         "8",
         {u}},
        {"arrows both modes",
         "\x1b[A\x1b[B\x1bOC\x1bOD",
         {Key::up, Key::down, Key::right, Key::left}},
        {"ctrl arrow", "\x1b[1;5A", {Key::up}},
        {"editing keys",
         "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
         {Key::home, Key::end, Key::home, Key::end, Key::insert, Key::del, Key::page_up,
          Key::page_down}},
        {"keypad in application mode", "\x1bOq\x1bOM", {'1', Key::enter}},
        {"UTF-8 letter is one key", "\xc3\xa9x", {u, 'x'}},
        {"UTF-8 euro and emoji", "\xe2\x82\xac\xf0\x9f\x98\x80", {u, u}},
        {"stray continuation byte",
         "\x80"
         "a",
         {u, 'a'}},
        {"broken UTF-8",
         "\xe2\x82"
         "a",
         {u, 'a'}},
        {"unknown CSI is one key", "\x1b[99~\x1b[200~q", {u, u, 'q'}},
        {"a report is not an arrow", "\x1b[12;40R", {u}},
        {"alt letter", "\x1bx", {u}},
        {"alt UTF-8 letter", "\x1b\xc3\xa9", {u}},
        {"NUL", std::string(1, '\0'), {u}},
    };
    // Whole lists are compared, so an extra or missing key fails as well as a wrong one.
    for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, SequencesSplitAcrossReadsWaitForTheRest) {
    KeyDecoder d;
    // After each piece the bytes could still grow into a longer sequence, so next() gives nothing
    // and partial() reports that something is held. The "~" below completes ESC [15~, which is F5.
    for (std::string_view piece : {"\x1b", "[", "1", "5"}) {
        d.feed(piece);
        EXPECT_FALSE(d.next().has_value());
        EXPECT_TRUE(d.partial());
    }
    d.feed("~");
    EXPECT_EQ(d.next()->code, Key::f5);
    EXPECT_FALSE(d.partial());
    d.feed("\x1b[");
    EXPECT_FALSE(d.next().has_value());
    // One feed ends a key and begins another: "[C" completes the linux console's F3, and 0xC3 is
    // held as the first half of a two-byte letter until 0xA9 comes.
    d.feed("[C\xc3");
    EXPECT_EQ(d.next()->code, Key::f3);
    EXPECT_FALSE(d.next().has_value());
    d.feed("\xa9");
    EXPECT_EQ(d.next()->code, Key::unknown);
    EXPECT_FALSE(d.partial());
}

TEST(KeyDecoder, UnfinishedSequenceAtTheDelayIsOneKey) {
    KeyDecoder d;
    d.feed("\x1b[1");
    EXPECT_FALSE(d.next().has_value());
    // The three held bytes are given up together as one unknown key, not as ESC, '[' and '1', and
    // none is left to spoil the next feed.
    EXPECT_EQ(d.next(true)->code, Key::unknown);
    EXPECT_FALSE(d.partial());
    // The first byte of a three-byte character, given up in the same way.
    d.feed("\xe2");
    EXPECT_EQ(d.next(true)->code, Key::unknown);
}

TEST(KeyDecoder, TerminfoSequencesJoinTheTable) {
    KeyDecoder d;
    d.add("\x1b[M", Key::f1);    // a terminal whose F1 looks like nothing we know
    d.add("\x1b[11~", Key::f9);  // terminfo wins over the fixed rules
    d.add("Q", Key::f2);         // not an escape sequence: ignored
    // Uses the decode that takes a decoder, because the added sequences live in d. ESC [11~ would
    // be F1 by the fixed rules, and 'Q' arrives as a plain letter, not as F2.
    EXPECT_EQ(decode(d, "\x1b[M\x1b[11~Q"), (std::vector<int>{Key::f1, Key::f9, 'Q'}));
}

}  // namespace
}  // namespace vt
