// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "screen/cp437.h"

namespace vt {
namespace {

// PC colour numbers run blue-green-cyan-red; terminals run red-green-yellow-blue.
int ansi(int pc) {
    static constexpr int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return map[pc & 7];
}

struct Glyph {
    char bytes[4] = {' ', 0, 0, 0};
    std::uint8_t len = 1;
    bool line_set = false;
    bool operator==(const Glyph& o) const {
        return len == o.len && line_set == o.line_set && std::memcmp(bytes, o.bytes, len) == 0;
    }
};

// How a cell looks on this terminal.
struct Look {
    Pen pen;
    Glyph glyph;
    // Every cell's colours are sent as they are, a blank's foreground too: what the terminal
    // holds is then the model's cell exactly, whatever reads it back.
    bool same_as(const Look& o) const { return glyph == o.glyph && pen == o.pen; }
};

Glyph utf8_glyph(char32_t cp) {
    Glyph g;
    if (cp < 0x80) {
        g.bytes[0] = static_cast<char>(cp);
        g.len = 1;
    } else if (cp < 0x800) {
        g.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        g.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        g.len = 2;
    } else {
        g.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        g.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        g.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        g.len = 3;
    }
    return g;
}

// The line set's name of a piece, and what stands in for it where the terminal lacks it.
// Line sets have single lines only: a double line is drawn single.
struct LineName {
    char name, fallback;
};
LineName line_name(cp437::Piece p) {
    using P = cp437::Piece;
    switch (p) {
        case P::upper_left:
            return {'l', '+'};
        case P::upper_right:
            return {'k', '+'};
        case P::lower_left:
            return {'m', '+'};
        case P::lower_right:
            return {'j', '+'};
        case P::horizontal:
            return {'q', '-'};
        case P::vertical:
            return {'x', '|'};
        case P::tee_right:
            return {'t', '+'};
        case P::tee_left:
            return {'u', '+'};
        case P::tee_down:
            return {'w', '+'};
        case P::tee_up:
            return {'v', '+'};
        case P::cross:
            return {'n', '+'};
        case P::light_shade:
            return {'h', '#'};
        case P::medium_shade:
            return {'a', ':'};
        case P::block:
            return {'0', '#'};
        case P::arrow_up:
            return {'-', '^'};
        case P::arrow_down:
            return {'.', 'v'};
        case P::arrow_left:
            return {',', '<'};
        case P::arrow_right:
            return {'+', '>'};
        case P::none:
            break;
    }
    return {0, 0};
}

Look look_of(const Cell& cell, const TerminalCaps& caps) {
    Look l;
    if (cell.fg != Frame::own_colours) {
        const int fg = cell.fg & 15, bg = cell.bg & 15;
        if (caps.colours >= 16) {
            l.pen.fg = ansi(fg) + (fg & 8);
            l.pen.bg = ansi(bg) + (bg & 8);
        } else if (caps.colours >= 8) {
            l.pen.fg = ansi(fg);
            l.pen.bg = ansi(bg);
            l.pen.bold = fg >= 8;  // bright foregrounds on an eight-colour terminal
        } else {
            l.pen.bold = fg >= 8;
            l.pen.reverse = bg != 0;
        }
    }
    const std::uint8_t ch = cell.ch;
    if (caps.utf8 && caps.one_column[ch]) {
        l.glyph = utf8_glyph(cp437::to_unicode(ch));
        return l;
    }
    const LineName line = line_name(cp437::line_piece(ch).piece);
    if (line.name != 0) {
        const char c = caps.acs[static_cast<unsigned char>(line.name)];
        l.glyph.line_set = c != 0 && !caps.smacs.empty();
        l.glyph.bytes[0] = l.glyph.line_set ? c : line.fallback;
        return l;
    }
    l.glyph.bytes[0] = cp437::ascii_fallback(ch);
    return l;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    if (s.empty()) return out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The terminal as the bytes so far leave it.
struct Term {
    int row = -1, col = -1;
    bool pen_known = false;
    Pen pen;
    int line_set = -1;
};

class Writer {
  public:
    Writer(const TerminalCaps& caps, Term t) : caps_(&caps), t_(t) {
        // sgr0 takes the line set off too on the usual terminals: then it need not be said.
        const std::string off = fill_in(caps.rmacs);
        sgr0_ends_line_set_ = !off.empty() && fill_in(caps.sgr0).find(off) != std::string::npos;
    }
    // Where `from` leaves the terminal, with nothing written yet.
    static Writer after(const Writer& from) {
        Writer w(from.caps_, from.t_, from.sgr0_ends_line_set_);
        return w;
    }
    // Takes up what `more` wrote after this one.
    void append(const Writer& more) {
        out_ += more.out_;
        t_ = more.t_;
    }

    const Term& term() const { return t_; }
    std::string& out() { return out_; }
    const std::string& out() const { return out_; }

    void reset_attributes() {
        out_ += fill_in(caps_->sgr0);
        t_.pen_known = true;
        t_.pen = Pen{};
        t_.line_set = sgr0_ends_line_set_ ? 0 : -1;
    }

    void pen(const Pen& target) {
        if (t_.pen_known && t_.pen == target) return;
        const Pen& have = t_.pen;
        // Only sgr0 turns an attribute off, or a colour back to the terminal's own.
        if (!t_.pen_known || (have.bold && !target.bold) || (have.reverse && !target.reverse) ||
            (have.fg != -1 && target.fg == -1) || (have.bg != -1 && target.bg == -1))
            reset_attributes();
        if (target.bold && !t_.pen.bold) out_ += fill_in(caps_->bold);
        if (target.reverse && !t_.pen.reverse) out_ += fill_in(caps_->rev);
        if (target.fg != t_.pen.fg && target.fg != -1) out_ += fill_in(caps_->setaf, target.fg);
        if (target.bg != t_.pen.bg && target.bg != -1) out_ += fill_in(caps_->setab, target.bg);
        t_.pen = target;
    }

    void glyph(const Glyph& g) {
        const int want = g.line_set ? 1 : 0;
        if (t_.line_set != want) {
            out_ += fill_in(want ? caps_->smacs : caps_->rmacs);
            t_.line_set = want;
        }
        out_.append(g.bytes, g.len);
    }

    void cell(const Look& l, int cols) {
        pen(l.pen);
        glyph(l.glyph);
        // At the last column the cursor waits to wrap, and terminals differ in what a move
        // does from there: only an absolute move is trusted next.
        if (t_.col < 0 || t_.col + 1 >= cols) {
            t_.row = t_.col = -1;
        } else {
            ++t_.col;
        }
    }

    void assume_at(int r, int c) {
        t_.row = r;
        t_.col = c;
    }

    void move(int r, int c) {
        out_ += shortest_move(r, c);
        t_.row = r;
        t_.col = c;
    }

    std::string shortest_move(int r, int c) const {
        std::string best = fill_in(caps_->cup, r, c);
        if (t_.row == r && t_.col == c) return {};
        auto consider = [&best](std::string s, bool ok) {
            if (ok && (best.empty() || s.size() < best.size())) best = std::move(s);
        };
        if (r == 0 && c == 0) consider(caps_->home, !caps_->home.empty());
        if (t_.row < 0 || t_.col < 0) return best;
        // Vertical part, then horizontal part from the column the cursor is in.
        std::string vertical;
        bool vertical_ok = true;
        if (r != t_.row) {
            vertical = fill_in(caps_->vpa, r);
            vertical_ok = !caps_->vpa.empty();
            const int n = r - t_.row;
            auto pick = [&](std::string s, bool ok) {
                if (ok && (!vertical_ok || s.size() < vertical.size())) {
                    vertical = std::move(s);
                    vertical_ok = true;
                }
            };
            if (n > 0) {
                pick(fill_in(caps_->cud, n), !caps_->cud.empty());
            } else {
                pick(fill_in(caps_->cuu, -n), !caps_->cuu.empty());
                pick(repeat(caps_->cuu1, -n), !caps_->cuu1.empty() && -n <= 4);
            }
        }
        if (!vertical_ok) return best;
        consider(vertical + horizontal(t_.col, c), true);
        // From the line's start.
        if (!caps_->cr.empty()) consider(vertical + caps_->cr + horizontal(0, c), true);
        return best;
    }

  private:
    Writer(const TerminalCaps* caps, Term t, bool sgr0_ends_line_set)
        : caps_(caps), t_(t), sgr0_ends_line_set_(sgr0_ends_line_set) {}

    // From column `from` to `to` on the cursor's row.
    std::string horizontal(int from, int to) const {
        if (from == to) return {};
        std::string best = fill_in(caps_->hpa, to);
        bool ok = !caps_->hpa.empty();
        auto consider = [&](std::string s, bool can) {
            if (can && (!ok || s.size() < best.size())) {
                best = std::move(s);
                ok = true;
            }
        };
        const int n = to - from;
        if (n > 0) {
            consider(fill_in(caps_->cuf, n), !caps_->cuf.empty());
            consider(repeat(caps_->cuf1, n), !caps_->cuf1.empty() && n <= 8);
        } else {
            consider(fill_in(caps_->cub, -n), !caps_->cub.empty());
            consider(repeat(caps_->cub1, -n), !caps_->cub1.empty() && -n <= 8);
        }
        // No way at all: a string longer than any absolute move keeps this one out.
        return ok ? best : std::string(64, '?');
    }

    const TerminalCaps* caps_;
    Term t_;
    std::string out_;
    bool sgr0_ends_line_set_ = false;
};

}  // namespace

Update render_update(const Shown& last, const Frame& next, const TerminalCaps& caps) {
    Update up;
    Term start;
    if (last.known) {
        start.row = last.row;
        start.col = last.col;
        start.pen_known = last.pen_known;
        start.pen = last.pen;
        start.line_set = last.line_set;
    }
    Writer w(caps, start);
    int cursor_visible = last.known ? last.cursor_visible : -1;
    // Hidden first, so that the cursor is not seen running over the cells.
    if (!next.cursor_visible && cursor_visible != 0) {
        w.out() += fill_in(caps.civis);
        cursor_visible = 0;
    }

    const bool fresh = !last.known || last.frame.rows != next.rows || last.frame.cols != next.cols;
    Frame base;
    bool all = false;
    if (fresh) {
        base = Frame(next.rows, next.cols);
        w.reset_attributes();
        if (caps.clear.empty()) {
            all = true;
        } else {
            w.out() += fill_in(caps.clear);
            w.assume_at(0, 0);  // clear homes the cursor
        }
    }
    const Frame& before = fresh ? base : last.frame;
    up.shown.frame = next;

    // The runs of changed cells, row by row. A terminal that wraps at once from the last
    // column would scroll at the last cell: that one is left as it was there.
    struct Run {
        int row, from, to;  // columns [from, to)
    };
    std::vector<Run> runs;
    const bool skip_corner = caps.auto_margin && !caps.eat_newline;
    for (int r = 0; r < next.rows; ++r) {
        for (int c = 0; c < next.cols; ++c) {
            const Cell& want = next.at(r, c);
            const Cell& had = before.at(r, c);
            bool change =
                all || (!(want == had) && !look_of(want, caps).same_as(look_of(had, caps)));
            if (change && skip_corner && r == next.rows - 1 && c == next.cols - 1) {
                up.shown.frame.at(r, c) = had;
                change = false;
            }
            if (!change) continue;
            if (!runs.empty() && runs.back().row == r && runs.back().to == c) {
                ++runs.back().to;
            } else {
                runs.push_back({r, c, c + 1});
            }
        }
    }

    // The way from where `w` leaves the cursor to the start of `run`, its pen set: a move, or
    // the unchanged cells up to there written again.
    auto approach = [&](const Writer& from, const Run& run) {
        const Look look = look_of(next.at(run.row, run.from), caps);
        Writer by_move = Writer::after(from);
        by_move.move(run.row, run.from);
        by_move.pen(look.pen);
        const Term& t = from.term();
        if (t.row == run.row && t.col >= 0 && t.col < run.from && run.from - t.col <= 8) {
            Writer by_cells = Writer::after(from);
            for (int g = t.col; g < run.from; ++g)
                by_cells.cell(look_of(next.at(run.row, g), caps), next.cols);
            by_cells.pen(look.pen);
            if (by_cells.out().size() < by_move.out().size()) return by_cells;
        }
        return by_move;
    };

    // Next, the run that is cheapest to reach from where the last one ended (the clock and
    // the counters of an idle second are reached with the shortest moves so); many runs go in
    // order, to keep the work bounded.
    const bool nearest_first = runs.size() <= 32;
    std::vector<bool> done(runs.size(), false);
    for (std::size_t k = 0; k < runs.size(); ++k) {
        std::size_t pick = k;
        Writer way = approach(w, runs[k]);
        if (nearest_first) {
            bool found = false;
            for (std::size_t i = 0; i < runs.size(); ++i) {
                if (done[i]) continue;
                Writer other = approach(w, runs[i]);
                if (!found || other.out().size() < way.out().size()) {
                    way = std::move(other);
                    pick = i;
                    found = true;
                }
            }
        }
        done[pick] = true;
        w.append(way);
        const Run& run = runs[pick];
        for (int c = run.from; c < run.to; ++c)
            w.cell(look_of(next.at(run.row, c), caps), next.cols);
    }

    if (next.cursor_visible) {
        w.move(next.cursor_row, next.cursor_col);
        if (cursor_visible != 1) {
            w.out() += fill_in(caps.cnorm);
            cursor_visible = 1;
        }
    }

    const Term& t = w.term();
    up.shown.known = true;
    up.shown.row = t.row;
    up.shown.col = t.col;
    up.shown.pen_known = t.pen_known;
    up.shown.pen = t.pen;
    up.shown.line_set = t.line_set;
    up.shown.cursor_visible = cursor_visible;
    up.bytes = std::move(w.out());
    return up;
}

Frame compose_frame(const TextScreen& s, int rows, int cols) {
    constexpr int sr = TextScreen::rows, sc = TextScreen::cols;
    Frame f(rows, cols);
    if (rows < sr || cols < sc) {
        char line1[64], line2[64];
        std::snprintf(line1, sizeof line1, "This window is too small: %d x %d.", cols, rows);
        std::snprintf(line2, sizeof line2, "Please make it at least %d x %d.", sc, sr);
        int y = rows > 2 ? rows / 2 - 1 : 0;
        f.cursor_row = f.cursor_col = 0;
        for (const char* text : {line1, line2}) {
            if (y >= rows) break;
            const int len = static_cast<int>(std::strlen(text));
            const int x = cols > len ? (cols - len) / 2 : 0;
            int c = x;
            for (int i = 0; i < len && c < cols; ++i, ++c)
                f.at(y, c).ch = static_cast<std::uint8_t>(text[i]);
            f.cursor_row = y;
            f.cursor_col = std::min(c, cols - 1);
            ++y;
        }
        f.cursor_visible = true;
        return f;
    }
    const int top = (rows - sr) / 2, left = (cols - sc) / 2;
    const Cell margin{' ', 0, static_cast<std::uint8_t>(s.border())};
    std::fill(f.cells.begin(), f.cells.end(), margin);
    for (int r = 1; r <= sr; ++r)
        for (int c = 1; c <= sc; ++c) f.at(top + r - 1, left + c - 1) = s.cell(r, c);
    f.cursor_row = top + s.cursor_row() - 1;
    f.cursor_col = left + std::min(s.cursor_col(), sc) - 1;
    f.cursor_visible = !s.cursor_hidden();
    return f;
}

}  // namespace vt
