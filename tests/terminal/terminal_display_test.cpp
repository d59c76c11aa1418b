// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/terminal_display.h"

#include <gtest/gtest.h>

#include <clocale>

#include "screen/frames.h"
#include "tests/terminal/pty_support.h"

namespace vt {
namespace {

using test::Pty;

bool has(const std::string& out, std::string_view what) {
    return out.find(what) != std::string::npos;
}

// A display on a pseudo-terminal of its own, with the bytes it sends read back.
struct Rig {
    explicit Rig(const char* term, int rows = 25, int cols = 80, const char* locale = "C.UTF-8")
        : pty(rows, cols) {
        std::setlocale(LC_ALL, locale);
        out = ::fdopen(::dup(pty.slave), "w");
        in = ::fdopen(::dup(pty.slave), "r");
        display = std::make_unique<TerminalDisplay>(out, in, term);
        pty.drain();
    }
    ~Rig() {
        display.reset();
        std::fclose(out);
        std::fclose(in);
    }
    std::string show() {
        display->refresh(screen);
        return pty.drain();
    }
    Pty pty;
    std::FILE* out = nullptr;
    std::FILE* in = nullptr;
    std::unique_ptr<TerminalDisplay> display;
    TextScreen screen;
};

TEST(TerminalDisplay, SendsOnlyWhatChangedAndNothingWhenIdle) {
    Rig r("xterm-256color");
    draw_entry_frame(r.screen);
    r.screen.locate(10, 5);
    r.screen.print("QQ7XY");
    std::string first = r.show();
    EXPECT_TRUE(has(first, "\u2554\u2550\u2550"));  // ╔══ as UTF-8
    EXPECT_TRUE(has(first, "QQ7XY"));

    EXPECT_EQ(r.show(), "");  // idle: not a byte

    r.screen.locate(10, 5);
    r.screen.print("QQ7XY");  // written again, the same
    EXPECT_EQ(r.show(), "");

    r.screen.locate(10, 9);
    r.screen.print("Z");
    std::string one = r.show();
    EXPECT_TRUE(has(one, "Z"));
    EXPECT_FALSE(has(one, "QQ7X"));
    EXPECT_LT(one.size(), 64u) << ::testing::PrintToString(one);
}

TEST(TerminalDisplay, WithoutUtf8TheTerminalsLineSetDrawsTheFrames) {
    Rig r("xterm", 25, 80, "C");
    EXPECT_FALSE(r.display->utf8());
    r.screen.print("\xc9\xcd\xbb\xb3\x82");  // ╔═╗│é
    std::string out = r.show();
    EXPECT_TRUE(has(out, "\x1b(0"));  // into the line set ...
    // ... for the corners and lines, and out again for é as e
    EXPECT_TRUE(has(out, "lqkx\x1b(Be")) << ::testing::PrintToString(out);
    EXPECT_FALSE(has(out, "\xe2\x95"));
}

TEST(TerminalDisplay, ColoursOnSixteenAndOnEightColourTerminals) {
    {
        Rig r("xterm-256color");
        r.screen.color(14, 4);  // yellow on red
        r.screen.print("W");
        std::string out = r.show();
        EXPECT_TRUE(has(out, "\x1b[93m")) << out;  // bright yellow foreground
        EXPECT_TRUE(has(out, "\x1b[41m")) << out;  // red background
    }
    {
        Rig r("xterm");
        r.screen.color(14, 1);
        r.screen.print("W");
        std::string out = r.show();
        EXPECT_TRUE(has(out, "\x1b[33m")) << out;         // yellow ...
        EXPECT_TRUE(has(out, ";1m") || has(out, "[1m"));  // ... made bright by bold
        EXPECT_TRUE(has(out, "\x1b[44m")) << out;         // blue background
    }
}

// Black is black: a light-themed terminal's own background under bright white would hide it.
TEST(TerminalDisplay, BlackIsSentAsBlackNeverAsTheTerminalsOwnColour) {
    for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux"}) {
        Rig r(term);
        r.screen.locate(5, 5);
        r.screen.color(15, 0);
        r.screen.print("W");
        r.screen.color(0, 7);
        r.screen.print("K");
        const std::string out = r.show();
        const std::string before_w = out.substr(0, out.find('W'));
        const std::string before_k = out.substr(0, out.find('K'));
        EXPECT_TRUE(has(before_w, "40m")) << term << ": " << ::testing::PrintToString(out);
        EXPECT_TRUE(has(before_k, "30m")) << term << ": " << ::testing::PrintToString(out);
        EXPECT_FALSE(has(before_k, "49m") || has(before_k, "39m") || has(before_k, "39;"))
            << term << ": " << ::testing::PrintToString(out);
    }
}

TEST(TerminalDisplay, CursorHiddenAndShown) {
    Rig r("xterm-256color");
    r.show();
    r.screen.show_cursor(false);
    EXPECT_TRUE(has(r.show(), "\x1b[?25l"));
    r.screen.show_cursor(true);
    EXPECT_TRUE(has(r.show(), "\x1b[?25h"));
    // The visible cursor moves also when no cell changed (a field entered again).
    r.screen.locate(11, 41, false);
    EXPECT_TRUE(has(r.show(), "\x1b[11;41H"));
}

TEST(TerminalDisplay, BorderIsTheMarginOfALargerTerminal) {
    Rig r("xterm-256color", 31, 100);
    r.show();
    r.screen.color(std::nullopt, std::nullopt, 12);
    std::string out = r.show();
    EXPECT_TRUE(has(out, "\x1b[101m")) << out;  // light red margin
    EXPECT_EQ(r.display->terminal_rows(), 31);
    EXPECT_EQ(r.display->terminal_cols(), 100);
}

TEST(TerminalDisplay, TooSmallTerminalShowsANoticeUntilItGrows) {
    Rig r("xterm-256color", 20, 60);
    draw_entry_frame(r.screen);
    std::string out = r.show();
    EXPECT_TRUE(r.display->too_small());
    EXPECT_TRUE(has(out, "too small"));
    EXPECT_FALSE(has(out, "\u2554"));
    EXPECT_EQ(r.show(), "");  // the notice is not sent again and again

    r.pty.resize(25, 80);
    out = r.show();
    EXPECT_FALSE(r.display->too_small());
    EXPECT_TRUE(has(out, "\u2554\u2550"));  // everything drawn again
}

// Handed over to the shell's screen (a stop) or lent in the program's own (the guide's
// pager, so that the shell's screen is left as it was found); either way nothing is sent
// meanwhile and everything is drawn again after.
TEST(TerminalDisplay, SuspendOrLendAndResumeDrawEverythingAgain) {
    for (const bool lend : {false, true}) {
        Rig r("xterm-256color");
        r.screen.print("KEEP");
        r.show();
        if (lend) {
            r.display->lend();
        } else {
            r.display->suspend();
        }
        const std::string away = r.pty.drain();
        EXPECT_EQ(has(away, "\x1b[?1049l"), !lend) << ::testing::PrintToString(away);
        EXPECT_EQ(has(away, "\x1b[H\x1b[2J"), lend) << ::testing::PrintToString(away);
        EXPECT_TRUE(has(away, "\x1b[?25h"));  // the cursor shown for the other program
        r.screen.print("!");
        EXPECT_EQ(r.show(), "");  // nothing while another program has the terminal
        r.display->resume();
        std::string out = r.show();
        EXPECT_TRUE(has(out, "KEEP!"));
    }
}

// After another program wrote over the terminal: the screen is cleared and every cell sent.
TEST(TerminalDisplay, RedrawAllClearsAndSendsEveryCell) {
    Rig r("xterm-256color");
    draw_entry_frame(r.screen);
    r.screen.locate(11, 5);
    r.screen.print("QQ7XY");
    r.show();
    EXPECT_EQ(r.show(), "");
    r.display->redraw_all();
    std::string out = r.show();
    EXPECT_TRUE(has(out, "\x1b[H\x1b[2J")) << ::testing::PrintToString(out);
    EXPECT_TRUE(has(out, "QQ7XY"));
    EXPECT_TRUE(has(out, "\u2554\u2550"));
    EXPECT_EQ(r.show(), "");
}

TEST(TerminalDisplay, ResetBytesGiveTheTerminalBack) {
    Rig r("xterm-256color");
    const std::string& reset = r.display->reset_bytes();
    EXPECT_TRUE(has(reset, "\x1b[?1049l"));  // normal screen
    EXPECT_TRUE(has(reset, "\x1b[?25h"));    // cursor shown
    EXPECT_FALSE(has(reset, "$<"));          // padding only curses understands
}

}  // namespace
}  // namespace vt
