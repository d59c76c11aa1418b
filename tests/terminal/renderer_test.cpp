// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/renderer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>
#include <vector>

namespace vt {
namespace {

// The glyph widths come from the locale, as on a real terminal.
class Renderer : public ::testing::Test {
  protected:
    void SetUp() override { std::setlocale(LC_ALL, "C.UTF-8"); }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TerminalCaps caps_of(const std::string& term, bool utf8) {
    TerminalCaps caps = TerminalCaps::lookup(term.c_str(), utf8);
    EXPECT_FALSE(caps.cup.empty()) << "no terminfo entry for " << term;
    return caps;
}

// A frame of `rows` x `cols` in grey on black, the cursor hidden.
Frame plain_frame(int rows, int cols) {
    Frame f(rows, cols, Cell{'.', 7, 0});
    f.cursor_visible = false;
    return f;
}

void put(Frame& f, int r, int c, std::string_view text, int fg = 7, int bg = 0) {
    for (char ch : text)
        f.at(r, c++) = Cell{static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(fg),
                            static_cast<std::uint8_t>(bg)};
}

// ---- a small terminal that obeys what the renderer sends --------------------------------

struct ModelCell {
    std::string glyph = " ";
    Pen pen;
    bool line_set = false;
    bool operator==(const ModelCell&) const = default;
};

class TerminalModel {
  public:
    TerminalModel(int rows, int cols) : rows_(rows), cols_(cols), cells_(rows * cols) {}

    // Applies `bytes`; false with `error` set on anything it does not know or a scroll.
    bool apply(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1b) {
                if (!escape(bytes, i)) return false;
                continue;
            }
            ++i;
            if (b == '\r') {
                col_ = 0, wrap_ = false;
            } else if (b == '\b') {
                if (col_ > 0) --col_;
                wrap_ = false;
            } else if (b == 0x0e || b == 0x0f) {
                shifted_ = b == 0x0e;
            } else if (b == 0x07) {
            } else if (b < 0x20) {
                return fail("control " + std::to_string(b));
            } else {
                std::string glyph(1, static_cast<char>(b));
                while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80)
                    glyph += bytes[i++];
                if (!print(glyph)) return false;
            }
        }
        return true;
    }
    const ModelCell& at(int r, int c) const { return cells_[r * cols_ + c]; }
    int row() const { return row_; }
    int col() const { return col_; }
    bool cursor_visible() const { return visible_; }
    std::string error;

  private:
    bool fail(std::string why) {
        error = std::move(why);
        return false;
    }
    bool print(const std::string& glyph) {
        if (wrap_) {
            if (row_ + 1 >= rows_) return fail("scrolled");
            ++row_, col_ = 0, wrap_ = false;
        }
        cells_[row_ * cols_ + col_] = {glyph, pen_, shifted_ ? g1_line_ : g0_line_};
        if (col_ + 1 == cols_) {
            wrap_ = true;
        } else {
            ++col_;
        }
        return true;
    }
    bool escape(const std::string& s, std::size_t& i) {
        if (i + 1 >= s.size()) return fail("lone ESC");
        const char kind = s[i + 1];
        if (kind == '(' || kind == ')') {
            if (i + 2 >= s.size()) return fail("short charset");
            (kind == '(' ? g0_line_ : g1_line_) = s[i + 2] == '0';
            i += 3;
            return true;
        }
        if (kind == 'M') {
            if (row_ == 0) return fail("reverse index at the top");
            --row_, wrap_ = false;
            i += 2;
            return true;
        }
        if (kind != '[') return fail(std::string("ESC ") + kind);
        std::size_t j = i + 2;
        const bool priv = j < s.size() && s[j] == '?';
        if (priv) ++j;
        std::vector<int> p;
        std::string num;
        for (; j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';');
             ++j) {
            if (s[j] == ';') {
                p.push_back(num.empty() ? 0 : std::stoi(num));
                num.clear();
            } else {
                num += s[j];
            }
        }
        p.push_back(num.empty() ? 0 : std::stoi(num));
        if (j >= s.size()) return fail("short CSI");
        const char fin = s[j];
        i = j + 1;
        auto arg = [&](std::size_t k) { return k < p.size() && p[k] > 0 ? p[k] : 1; };
        if (priv) {
            if (p[0] == 25) visible_ = fin == 'h';
            return true;  // other modes (cursor blink) change no cell
        }
        switch (fin) {
            case 'H':
                row_ = arg(0) - 1, col_ = arg(1) - 1;
                break;
            case 'G':
                col_ = arg(0) - 1;
                break;
            case 'd':
                row_ = arg(0) - 1;
                break;
            case 'A':
                row_ -= arg(0);
                break;
            case 'B':
                row_ += arg(0);
                break;
            case 'C':
                col_ += arg(0);
                break;
            case 'D':
                col_ -= arg(0);
                break;
            case 'J':
                for (auto& c : cells_) c = ModelCell{" ", pen_, false};
                break;
            case 'm':
                return sgr(p);
            case 'h':
            case 'l':
            case 't':
                return true;
            default:
                return fail(std::string("CSI ") + fin);
        }
        wrap_ = false;
        if (row_ < 0 || row_ >= rows_ || col_ < 0 || col_ >= cols_) return fail("moved off");
        return true;
    }
    bool sgr(const std::vector<int>& p) {
        for (std::size_t k = 0; k < p.size(); ++k) {
            const int n = p[k];
            if (n == 0) {
                pen_ = Pen{};
            } else if (n == 1) {
                pen_.bold = true;
            } else if (n == 7) {
                pen_.reverse = true;
            } else if (n >= 30 && n <= 37) {
                pen_.fg = n - 30;
            } else if (n >= 40 && n <= 47) {
                pen_.bg = n - 40;
            } else if (n >= 90 && n <= 97) {
                pen_.fg = n - 90 + 8;
            } else if (n >= 100 && n <= 107) {
                pen_.bg = n - 100 + 8;
            } else if ((n == 38 || n == 48) && k + 2 < p.size() && p[k + 1] == 5) {
                (n == 38 ? pen_.fg : pen_.bg) = p[k + 2];
                k += 2;
            } else {
                return fail("SGR " + std::to_string(n));
            }
        }
        return true;
    }

    int rows_, cols_;
    std::vector<ModelCell> cells_;
    int row_ = 0, col_ = 0;
    bool wrap_ = false, visible_ = true;
    Pen pen_;
    bool g0_line_ = false, g1_line_ = false, shifted_ = false;
};

// ---- exact bytes, terminal by terminal ---------------------------------------------------

struct Case {
    const char* name;
    void (*change)(Frame&);
};

const Case cases[] = {
    {"idle", [](Frame&) {}},
    {"clock digit", [](Frame& f) { put(f, 1, 10, "7"); }},
    {"two digits one apart", [](Frame& f) { put(f, 1, 10, "7.8"); }},
    {"far along the row", [](Frame& f) { put(f, 1, 2, "A"), put(f, 1, 15, "B"); }},
    {"two rows, the nearer first", [](Frame& f) { put(f, 1, 15, "A"), put(f, 2, 3, "B"); }},
    {"bright on blue, then grey", [](Frame& f) { put(f, 1, 10, "X", 14, 1), put(f, 1, 11, "Y"); }},
    {"cursor shown at home",
     [](Frame& f) { f.cursor_visible = true, f.cursor_row = 0, f.cursor_col = 0; }},
    {"a double line", [](Frame& f) { put(f, 0, 0, "\xcd\xba"); }},
};

struct Expected {
    const char* term;
    bool utf8;
    std::vector<std::string> bytes;  // one per case
};

TEST_F(Renderer, ExactBytesForEachKindOfTerminal) {
    const std::vector<Expected> table = {
        {"xterm-256color",
         true,
         {"", "\x1b[2;11H7", "\x1b[2;11H7.8", "\x1b[2;3HA\x1b[16GB", "\x1b[3;4HB\x1b[2;16HA",
          "\x1b[2;11H\x1b[93m\x1b[44mX\x1b[37m\x1b[40mY", "\x1b[H\x1b[?12l\x1b[?25h",
          "\x1b[H\u2550\u2551"}},
        {"xterm",
         false,
         {"", "\x1b[2;11H7", "\x1b[2;11H7.8", "\x1b[2;3HA\x1b[16GB", "\x1b[3;4HB\x1b[2;16HA",
          "\x1b[2;11H\x1b[1m\x1b[33m\x1b[44mX\x1b(B\x1b[m\x1b[37m\x1b[40mY",
          "\x1b[H\x1b[?12l\x1b[?25h", "\x1b[H\x1b(0qx"}},
        {"screen",
         true,
         {"", "\x1b[2;11H7", "\x1b[2;11H7.8", "\x1b[2;3HA\x1b[16GB", "\x1b[3;4HB\x1b[2;16HA",
          "\x1b[2;11H\x1b[1m\x1b[33m\x1b[44mX\x1b[m\x0f\x1b[37m\x1b[40mY",
          "\x1b[H\x1b[34h\x1b[?25h", "\x1b[H\u2550\u2551"}},
        {"linux",
         false,
         {"", "\x1b[2;11H7", "\x1b[2;11H7.8", "\x1b[2;3HA\x1b[16GB", "\x1b[3;4HB\x1b[2;16HA",
          "\x1b[2;11H\x1b[1m\x1b[33m\x1b[44mX\x1b[m\x0f\x1b[37m\x1b[40mY",
          "\x1b[H\x1b[?25h\x1b[?0c", "\x1b[H\x0eqx"}},
        // No colours: bright is bold, a background other than black reverse; no hpa.
        {"vt220",
         false,
         {"", "\x1b[2;11H7", "\x1b[2;11H7.8", "\x1b[2;3HA\x1b[12CB", "\x1b[3;4HB\x1b[2;16HA",
          "\x1b[2;11H\x1b[1m\x1b[7mX\x1b[m\x1b(BY", "\x1b[H\x1b[?25h", "\x1b[H\x1b(0qx"}},
    };
    for (const Expected& e : table) {
        const TerminalCaps caps = caps_of(e.term, e.utf8);
        ASSERT_EQ(e.bytes.size(), std::size(cases));
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            const Frame before = plain_frame(4, 20);
            const Update first = render_update(Shown{}, before, caps);
            Frame after = before;
            cases[k].change(after);
            const Update up = render_update(first.shown, after, caps);
            EXPECT_EQ(up.bytes, e.bytes[k]) << e.term << ": " << cases[k].name;
            // Nothing is left to send.
            EXPECT_EQ(render_update(up.shown, after, caps).bytes, "")
                << e.term << ": " << cases[k].name;
        }
    }
}

// ---- random frames through the terminal model ----------------------------------------------

// A frame of random cells from a small palette, so that runs of equal cells occur.
Frame random_frame(std::mt19937& rng, int rows, int cols) {
    static constexpr std::uint8_t chars[] = {' ', 'A', '7', 0xCD, 0xBA, 0x82, 0xB1, 0x1A, 0xC9};
    static constexpr std::uint8_t fgs[] = {7, 14, 15, 0, 12};
    static constexpr std::uint8_t bgs[] = {0, 1, 4, 7};
    Frame f(rows, cols);
    for (Cell& c : f.cells) {
        c.ch = chars[rng() % std::size(chars)];
        c.fg = rng() % 10 == 0 ? Frame::own_colours : fgs[rng() % std::size(fgs)];
        c.bg = bgs[rng() % std::size(bgs)];
    }
    f.cursor_visible = rng() % 2 == 0;
    f.cursor_row = static_cast<int>(rng() % rows);
    f.cursor_col = static_cast<int>(rng() % cols);
    return f;
}

// A few runs of cells changed, somewhere, some at the row's end and in the last corner.
Frame changed(std::mt19937& rng, Frame f) {
    Frame other = random_frame(rng, f.rows, f.cols);
    const int runs = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < runs; ++k) {
        const int r = static_cast<int>(rng() % f.rows), c = static_cast<int>(rng() % f.cols);
        const int len = 1 + static_cast<int>(rng() % 5);
        for (int i = c; i < std::min(f.cols, c + len); ++i) f.at(r, i) = other.at(r, i);
    }
    f.cursor_visible = other.cursor_visible;
    f.cursor_row = other.cursor_row;
    f.cursor_col = other.cursor_col;
    return f;
}

TEST_F(Renderer, RandomUpdatesLeaveTheTerminalShowingTheNextFrame) {
    const std::pair<const char*, bool> terminals[] = {{"xterm-256color", true}, {"xterm", false},
                                                      {"screen", true},         {"linux", false},
                                                      {"vt220", false},         {"linux", true}};
    std::mt19937 rng(2026);
    constexpr int rows = 6, cols = 20;
    for (const auto& [term, utf8] : terminals) {
        const TerminalCaps caps = caps_of(term, utf8);
        for (int round = 0; round < 40; ++round) {
            TerminalModel model(rows, cols);
            ASSERT_TRUE(model.apply(fill_in(caps.enacs)));
            Frame frame = random_frame(rng, rows, cols);
            Update up = render_update(Shown{}, frame, caps);
            ASSERT_TRUE(model.apply(up.bytes)) << term << ": " << model.error;
            for (int step = 0; step < 20; ++step) {
                const Frame next = changed(rng, frame);
                const Update inc = render_update(up.shown, next, caps);
                ASSERT_TRUE(model.apply(inc.bytes)) << term << ": " << model.error;
                // What a fresh terminal shows after the whole of `next` is drawn on it.
                TerminalModel fresh(rows, cols);
                ASSERT_TRUE(fresh.apply(fill_in(caps.enacs)));
                ASSERT_TRUE(fresh.apply(render_update(Shown{}, next, caps).bytes));
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < cols; ++c)
                        ASSERT_EQ(model.at(r, c), fresh.at(r, c))
                            << term << " round " << round << " step " << step << " cell " << r
                            << "," << c << " after " << ::testing::PrintToString(inc.bytes);
                ASSERT_EQ(model.cursor_visible(), next.cursor_visible) << term;
                if (next.cursor_visible) {
                    ASSERT_EQ(model.row(), next.cursor_row) << term;
                    ASSERT_EQ(model.col(), next.cursor_col) << term;
                }
                up = inc;
                frame = next;
            }
        }
    }
}

// The colours as the model sees them: PC numbers to terminal ones, and what stands in for
// them with eight colours and with none.
TEST_F(Renderer, ColoursAsEachTerminalShowsThem) {
    struct Want {
        const char* term;
        Pen yellow_on_red, black_on_grey;
    };
    const Want wants[] = {
        {"xterm-256color", {11, 1, false, false}, {0, 7, false, false}},
        {"xterm", {3, 1, true, false}, {0, 7, false, false}},
        {"vt220", {-1, -1, true, true}, {-1, -1, false, true}},
    };
    for (const Want& w : wants) {
        const TerminalCaps caps = caps_of(w.term, true);
        Frame f = plain_frame(2, 4);
        put(f, 0, 0, "Y", 14, 4);
        put(f, 0, 1, "K", 0, 7);
        TerminalModel model(2, 4);
        ASSERT_TRUE(model.apply(render_update(Shown{}, f, caps).bytes)) << model.error;
        EXPECT_EQ(model.at(0, 0).pen, w.yellow_on_red) << w.term;
        EXPECT_EQ(model.at(0, 1).pen, w.black_on_grey) << w.term;
    }
}

TEST_F(Renderer, TheScreenIsCentredInALargerTerminalWithTheBorderAsItsMargin) {
    TextScreen s;
    s.color(std::nullopt, std::nullopt, 12);
    s.locate(1, 1);
    s.print("A");
    s.locate(25, 80);
    const Frame f = compose_frame(s, 31, 100);
    EXPECT_EQ(f.at(3, 10).ch, 'A');
    EXPECT_EQ(f.at(0, 0), (Cell{' ', 0, 12}));
    EXPECT_EQ(f.at(3, 9), (Cell{' ', 0, 12}));
    EXPECT_EQ(f.cursor_row, 27);
    EXPECT_EQ(f.cursor_col, 89);

    const Frame small = compose_frame(s, 20, 60);
    std::string row9;
    for (int c = 0; c < 60; ++c) row9 += static_cast<char>(small.at(9, c).ch);
    EXPECT_NE(row9.find("This window is too small: 60 x 20."), std::string::npos) << row9;
    EXPECT_EQ(small.at(9, 0).fg, Frame::own_colours);
}

}  // namespace
}  // namespace vt
