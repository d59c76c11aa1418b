// SPDX-License-Identifier: GPL-3.0-or-later
// Compares what a terminal shows with what the program meant to show: the program's screen
// image (VT_SCREEN_DUMP, the 4000-byte text page) against tmux's capture of the pane
// (capture-pane -p -e -N), cell by cell: the character, the foreground and the background.
//
//   vt-screen-check IMAGE CAPTURE COLOURS
//
// COLOURS is the terminal's number of colours (tput colors; -1 or 0 for none), which decides
// how a model colour is expected to look:
//   16 or more  every colour as it is, no attribute added;
//   8           a bright foreground (8-15) as its base colour in bold;
//   none        no colour at all: a bright foreground in bold, a background other than black
//               in reverse video.
// Black is black on every terminal with colours: neither colour of a cell may be left to the
// terminal's own default. A blank shows no foreground, so only its background is compared.
// Exit status 0 when every cell matches; 1 with the differing cells listed; 2 on bad input.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "screen/cp437.h"

namespace {

constexpr int rows = 25, cols = 80;
constexpr int dflt = -1;  // the terminal's own colour

struct Shown {
    char32_t ch = U' ';
    int fg = dflt, bg = dflt;                           // PC colour numbers
    bool bold = false, reverse = false, other = false;  // other: dim, underline, blink, ...
};

// ANSI colour order (red before blue) to PC order (blue before red).
int pc_from_ansi(int n) {
    static constexpr int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return map[n & 7] + (n & 8);
}

// One UTF-8 character from `s` at `i`.
char32_t next_char(const std::string& s, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i++]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
    while (extra-- > 0 && i < s.size())
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

// Applies one SGR sequence's parameters to the running state.
void apply_sgr(const std::string& params, Shown& st) {
    std::vector<int> p;
    size_t i = 0;
    do {
        size_t j = params.find_first_of(";:", i);
        std::string part = params.substr(i, j == std::string::npos ? std::string::npos : j - i);
        p.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
        i = j == std::string::npos ? params.size() + 1 : j + 1;
    } while (i <= params.size());
    for (size_t k = 0; k < p.size(); ++k) {
        const int v = p[k];
        auto extended = [&](int& colour) {
            if (k + 2 < p.size() && p[k + 1] == 5) {
                colour = p[k + 2] < 16 ? pc_from_ansi(p[k + 2]) : 100 + p[k + 2];
                k += 2;
            } else if (k + 4 < p.size() && p[k + 1] == 2) {
                colour = 1000;  // a direct colour is none of the sixteen
                k += 4;
            }
        };
        if (v == 0) {
            st = Shown{};
        } else if (v == 1) {
            st.bold = true;
        } else if (v == 22) {
            st.bold = false;
        } else if (v == 7) {
            st.reverse = true;
        } else if (v == 27) {
            st.reverse = false;
        } else if (v >= 30 && v <= 37) {
            st.fg = pc_from_ansi(v - 30);
        } else if (v >= 90 && v <= 97) {
            st.fg = pc_from_ansi(v - 90 + 8);
        } else if (v == 39) {
            st.fg = dflt;
        } else if (v >= 40 && v <= 47) {
            st.bg = pc_from_ansi(v - 40);
        } else if (v >= 100 && v <= 107) {
            st.bg = pc_from_ansi(v - 100 + 8);
        } else if (v == 49) {
            st.bg = dflt;
        } else if (v == 38) {
            extended(st.fg);
        } else if (v == 48) {
            extended(st.bg);
        } else {
            st.other = true;
        }
    }
}

// The capture is one stream: tmux carries the attributes from one line into the next.
bool parse_capture(const std::string& text, std::vector<Shown>& cells) {
    cells.assign(rows * cols, Shown{});
    Shown st;
    int row = 0, col = 0;
    for (size_t i = 0; i < text.size() && row < rows;) {
        const char c = text[i];
        if (c == '\n') {
            ++row;
            col = 0;
            ++i;
        } else if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            size_t end = i + 2;
            while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e)) ++end;
            if (end < text.size() && text[end] == 'm')
                apply_sgr(text.substr(i + 2, end - i - 2), st);
            i = end + 1;
        } else if (c == '\x1b') {
            i += i + 2 < text.size() && (text[i + 1] == '(' || text[i + 1] == ')') ? 3 : 2;
        } else {
            Shown cell = st;
            cell.ch = next_char(text, i);
            if (col < cols) cells[row * cols + col] = cell;
            ++col;
        }
    }
    return row >= rows - 1;
}

// The glyph the renderer sends for a byte on a UTF-8 terminal.
char32_t expected_glyph(std::uint8_t b) {
    const char32_t u = vt::cp437::to_unicode(b);
    if (::wcwidth(static_cast<wchar_t>(u)) == 1) return u;
    using P = vt::cp437::Piece;
    switch (vt::cp437::line_piece(b).piece) {
        case P::upper_left:
            return U'\u250C';
        case P::upper_right:
            return U'\u2510';
        case P::lower_left:
            return U'\u2514';
        case P::lower_right:
            return U'\u2518';
        case P::horizontal:
            return U'\u2500';
        case P::vertical:
            return U'\u2502';
        case P::tee_right:
            return U'\u251C';
        case P::tee_left:
            return U'\u2524';
        case P::tee_down:
            return U'\u252C';
        case P::tee_up:
            return U'\u2534';
        case P::cross:
            return U'\u253C';
        case P::light_shade:
            return U'\u2591';
        case P::medium_shade:
            return U'\u2592';
        case P::block:
            return U'\u2588';
        case P::arrow_up:
            return U'\u2191';
        case P::arrow_down:
            return U'\u2193';
        case P::arrow_left:
            return U'\u2190';
        case P::arrow_right:
            return U'\u2192';
        case P::none:
            break;
    }
    return static_cast<char32_t>(vt::cp437::ascii_fallback(b));
}

Shown expected(std::uint8_t ch, int fg, int bg, int colours) {
    Shown e;
    e.ch = expected_glyph(ch);
    if (colours >= 16) {
        e.fg = fg;
        e.bg = bg;
    } else if (colours >= 8) {
        e.fg = fg & 7;
        e.bg = bg;
        e.bold = fg >= 8;
    } else {
        e.bold = fg >= 8;
        e.reverse = bg != 0;
    }
    return e;
}

std::string describe(const Shown& s) {
    char buf[96];
    auto colour = [](int c) { return c == dflt ? std::string("default") : std::to_string(c); };
    std::string glyph = s.ch < 0x80 ? std::string(1, static_cast<char>(s.ch)) : "U+" + [&] {
        char h[16];
        std::snprintf(h, sizeof h, "%04X", static_cast<unsigned>(s.ch));
        return std::string(h);
    }();
    std::snprintf(buf, sizeof buf, "'%s' fg %s bg %s%s%s%s", glyph.c_str(), colour(s.fg).c_str(),
                  colour(s.bg).c_str(), s.bold ? " bold" : "", s.reverse ? " reverse" : "",
                  s.other ? " +other" : "");
    return buf;
}

std::string slurp(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IMAGE CAPTURE COLOURS\n", argv[0]);
        return 2;
    }
    std::setlocale(LC_ALL, "C.UTF-8");
    const std::string image = slurp(argv[1]);
    const std::string capture = slurp(argv[2]);
    const int colours = std::atoi(argv[3]);
    std::vector<Shown> shown;
    if (image.size() != rows * cols * 2 || !parse_capture(capture, shown)) {
        std::fprintf(stderr, "%s: an image of %zu bytes, a capture of %zu\n", argv[0], image.size(),
                     capture.size());
        return 2;
    }
    int differ = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const auto ch = static_cast<std::uint8_t>(image[(r * cols + c) * 2]);
            const auto attr = static_cast<std::uint8_t>(image[(r * cols + c) * 2 + 1]);
            const Shown want = expected(ch, attr & 15, attr >> 4, colours);
            const Shown& got = shown[r * cols + c];
            const bool blank = want.ch == U' ' || want.ch == U'\u00A0';
            const bool same = got.ch == want.ch && got.bg == want.bg &&
                              got.reverse == want.reverse && !got.other &&
                              (blank || (got.fg == want.fg && got.bold == want.bold));
            if (same) continue;
            if (++differ <= 20)
                std::printf("row %d col %d: meant %s, shown %s\n", r + 1, c + 1,
                            describe(want).c_str(), describe(got).c_str());
        }
    }
    if (differ > 20) std::printf("... %d cells differ in all\n", differ);
    return differ == 0 ? 0 : 1;
}
