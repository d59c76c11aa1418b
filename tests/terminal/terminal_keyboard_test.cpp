// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/terminal_keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vt {
namespace {

using std::chrono::milliseconds;

struct Pipes {
    int keys[2] = {-1, -1}, wake[2] = {-1, -1};
    Pipes() {
        EXPECT_EQ(::pipe(keys), 0);
        EXPECT_EQ(::pipe2(wake, O_NONBLOCK), 0);
    }
    ~Pipes() {
        for (int fd : {keys[0], keys[1], wake[0], wake[1]})
            if (fd >= 0) ::close(fd);
    }
    void type(std::string_view s) {
        ASSERT_EQ(::write(keys[1], s.data(), s.size()), (ssize_t)s.size());
    }
};

TEST(TerminalKeyboard, SequenceSplitAcrossWritesIsOneKey) {
    Pipes p;
    // A delay far longer than the test can take: the halves are always joined.
    TerminalKeyboard kb(p.keys[0], p.wake[0], milliseconds(60'000));
    p.type("\x1b[1");
    EXPECT_TRUE(kb.poll(0).none());
    p.type("5~ab");
    EXPECT_EQ(kb.poll(0).code, Key::f5);
    EXPECT_EQ(kb.poll(0).code, 'a');
    EXPECT_EQ(kb.poll(0).code, 'b');
    EXPECT_TRUE(kb.poll(0).none());
}

TEST(TerminalKeyboard, LoneEscArrivesAfterTheDelay) {
    Pipes p;
    TerminalKeyboard kb(p.keys[0], p.wake[0], milliseconds(1));
    p.type("\x1b");
    EXPECT_EQ(kb.poll(60'000).code, Key::escape);
}

TEST(TerminalKeyboard, ResizeEndsTheWaitAndKeysStayQueued) {
    Pipes p;
    TerminalKeyboard kb(p.keys[0], p.wake[0]);
    ASSERT_EQ(::write(p.wake[1], "w", 1), 1);
    EXPECT_TRUE(kb.poll(60'000).none());  // back at once, not after a minute
    p.type("x");
    EXPECT_EQ(kb.poll(60'000).code, 'x');
}

// Ctrl-L is the terminal's repaint key: it ends the wait at once and is no key of the program.
TEST(TerminalKeyboard, CtrlLAsksForARepaintAndIsNoKey) {
    Pipes p;
    TerminalKeyboard kb(p.keys[0], p.wake[0]);
    int repaints = 0;
    kb.on_repaint([&] { ++repaints; });
    p.type("a\x0c\x1b[15~\x0c");
    EXPECT_EQ(kb.poll(60'000).code, 'a');
    EXPECT_TRUE(kb.poll(60'000).none());  // back at once, not after a minute
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(kb.poll(60'000).code, Key::f5);
    EXPECT_TRUE(kb.poll(60'000).none());
    EXPECT_EQ(repaints, 2);
    EXPECT_TRUE(kb.poll(0).none());
    EXPECT_EQ(repaints, 2);
}

TEST(TerminalKeyboard, KeyWaitingSaysWhetherInputIsThereWithoutTakingIt) {
    Pipes p;
    TerminalKeyboard kb(p.keys[0], p.wake[0]);
    EXPECT_FALSE(kb.key_waiting());
    p.type("xy");
    EXPECT_TRUE(kb.key_waiting());
    EXPECT_EQ(kb.poll(0).code, 'x');  // both read: y waits in the decoder
    EXPECT_TRUE(kb.key_waiting());
    EXPECT_EQ(kb.poll(0).code, 'y');
    EXPECT_FALSE(kb.key_waiting());
}

TEST(TerminalKeyboard, HungUpTerminalGivesNoKeys) {
    Pipes p;
    TerminalKeyboard kb(p.keys[0], -1);
    p.type("q");
    ::close(p.keys[1]);
    p.keys[1] = -1;
    EXPECT_EQ(kb.poll(10).code, 'q');
    EXPECT_TRUE(kb.poll(10).none());
    EXPECT_TRUE(kb.closed());
    EXPECT_TRUE(kb.poll(10).none());
}

}  // namespace
}  // namespace vt
