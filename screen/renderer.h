// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bytes that turn what a terminal shows into the next frame, as a pure function: no
// terminal, no curses screen, only terminfo's strings. Per run of changed cells it takes the
// shortest way there (an absolute move, a relative one, or the few unchanged cells in between
// written again), and it sends an attribute only when it changes; the terminal keeps its
// attributes from one update to the next.
//
// Colours: with 16 colours or more every PC colour is sent as it is; with 8, a bright
// foreground is its base colour in bold; without colours, bright is bold and a background other
// than black is reverse video. Black is sent as black, never left to the terminal's own colour.
// Glyphs: the PC character set in UTF-8 where the locale has it and the glyph takes one column,
// else the terminal's line set for the lines and shades, else plain ASCII.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "screen/text_screen.h"

namespace vt {

// What the renderer needs to know of a terminal type, read from terminfo. The parameterised
// strings are kept as terminfo has them and filled in when used.
struct TerminalCaps {
    std::string cup, hpa, vpa, cuf, cub, cuu, cud;  // parameterised moves
    std::string cuf1, cub1, cuu1, cr, home;
    std::string clear, sgr0, bold, rev, setaf, setab;
    std::string smacs, rmacs, civis, cnorm;
    std::string smcup, rmcup, enacs, bel;
    std::array<char, 128> acs{};  // the line set's character for each of its names, 0 none
    int colours = 0;              // 0: monochrome
    bool auto_margin = true, eat_newline = true;  // am, xenl
    bool utf8 = false;
    std::array<bool, 256> one_column{};  // the byte's glyph takes exactly one column

    // The terminal type `term` from terminfo (TERM when null); `utf8` as the locale says.
    // Empty (no cup) when the type is unknown. Leaves the current terminfo entry as it was.
    static TerminalCaps lookup(const char* term, bool utf8);
    // The entry curses' terminfo layer has set up (setupterm).
    static TerminalCaps current(bool utf8);
};

// The terminal's current attributes. -1 for a colour is the terminal's own.
struct Pen {
    int fg = -1, bg = -1;
    bool bold = false, reverse = false;
    bool operator==(const Pen&) const = default;
};

// A whole terminal's cells in PC terms, with its cursor (0-based).
struct Frame {
    // A cell of this foreground is drawn in the terminal's own colours (the small-window notice).
    static constexpr std::uint8_t own_colours = 0xFF;

    int rows = 0, cols = 0;
    std::vector<Cell> cells;
    int cursor_row = 0, cursor_col = 0;
    bool cursor_visible = true;

    Frame() = default;
    Frame(int r, int c, Cell fill = Cell{' ', own_colours, 0})
        : rows(r), cols(c), cells(static_cast<std::size_t>(r) * c, fill) {}
    Cell& at(int r, int c) { return cells[static_cast<std::size_t>(r) * cols + c]; }
    const Cell& at(int r, int c) const { return cells[static_cast<std::size_t>(r) * cols + c]; }
};

// What the terminal shows after the last update: its cells, where its cursor really is, its
// attributes and whether the line set is selected. Not `known`: the contents are not known
// (start, Ctrl-L, after another program); the next update clears the screen and sends all.
struct Shown {
    bool known = false;
    Frame frame;
    int row = -1, col = -1;  // -1: not known (after the last column was written)
    bool pen_known = false;
    Pen pen;
    int line_set = -1;        // 1 selected, 0 not, -1 not known
    int cursor_visible = -1;  // 1, 0, -1 not known
};

struct Update {
    std::string bytes;
    Shown shown;  // what the terminal shows once the bytes are written
};

// The bytes from `last` to `next` on a terminal of `caps`.
Update render_update(const Shown& last, const Frame& next, const TerminalCaps& caps);

// The 25 x 80 screen on a terminal of `rows` x `cols`: centred, the margin in the border colour.
// A terminal smaller than the screen shows the notice that asks for a larger window instead.
Frame compose_frame(const TextScreen& screen, int rows, int cols);

// A terminfo string with its parameters filled in and its "$<n>" padding taken out (padding
// is for slow serial lines; only curses' own output would honour it).
std::string fill_in(const std::string& cap, int p1 = 0, int p2 = 0);

}  // namespace vt
