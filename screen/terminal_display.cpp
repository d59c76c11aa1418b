#include "screen/terminal_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>

#include "screen/cp437.h"
#include "screen/terminal_locale.h"

// Last: the curses headers define macros that would clash with our own names.
#define NCURSES_NOMACROS
#include <curses.h>
// For looking a terminal type up on its own; its capability macros are not used, and the one
// that clashes with a name of ours goes.
#include <term.h>
#undef bell

namespace vt {
namespace {

constexpr int screen_rows = TextScreen::rows, screen_cols = TextScreen::cols;

// PC colour numbers run blue-green-cyan-red; curses runs red-green-yellow-blue.
short curses_base(int pc) {
    static constexpr short map[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                     COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    return map[pc & 7];
}

// A terminfo string without its "$<n>" padding, which only curses' own output honours.
std::string capability(const char* name) {
    const char* s = tigetstr(name);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): tigetstr's own "not a string" answer
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
    std::string out;
    for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* close = std::strchr(p, '>');
            if (close) {
                p = close;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

// Whether the terminal of type `term` (TERM when null) can put the cursor anywhere. One that
// cannot (TERM=dumb) would show the first line and nothing else while keys act unseen, so it
// is refused before curses sends it a byte. Looked up on its own, without a curses screen;
// an unknown type gives true here and is told by newterm.
bool can_move_cursor(const char* term, std::FILE* out) {
    TERMINAL* const before = cur_term;
    int error = 0;
    if (setupterm(term, ::fileno(out), &error) != OK) {
        set_curterm(before);
        return true;
    }
    const bool can = !capability("cup").empty();
    del_curterm(set_curterm(before));
    return can;
}

const cchar_t* line_set_char(cp437::LinePiece lp) {
    using P = cp437::Piece;
    // Terminals' line sets have single lines only: curses would turn its double ones into
    // ASCII, so a double line is drawn single here.
    switch (lp.piece) {
        case P::upper_left:
            return WACS_ULCORNER;
        case P::upper_right:
            return WACS_URCORNER;
        case P::lower_left:
            return WACS_LLCORNER;
        case P::lower_right:
            return WACS_LRCORNER;
        case P::horizontal:
            return WACS_HLINE;
        case P::vertical:
            return WACS_VLINE;
        case P::tee_right:
            return WACS_LTEE;
        case P::tee_left:
            return WACS_RTEE;
        case P::tee_down:
            return WACS_TTEE;
        case P::tee_up:
            return WACS_BTEE;
        case P::cross:
            return WACS_PLUS;
        case P::light_shade:
            return WACS_BOARD;
        case P::medium_shade:
            return WACS_CKBOARD;
        case P::block:
            return WACS_BLOCK;
        case P::arrow_up:
            return WACS_UARROW;
        case P::arrow_down:
            return WACS_DARROW;
        case P::arrow_left:
            return WACS_LARROW;
        case P::arrow_right:
            return WACS_RARROW;
        case P::none:
            break;
    }
    return nullptr;
}

}  // namespace

struct TerminalDisplay::Impl {
    SCREEN* scr = nullptr;
    std::FILE* out = nullptr;
    bool ended = false, suspended = false;
    bool utf8 = false;
    bool color = false, color16 = false;
    int rows = 0, cols = 0, top = 0, left = 0;
    std::array<bool, 256> wide_ok{};  // the glyph takes exactly one column here
    std::array<short, 256> pairs{};   // curses pair of (foreground, background), 0 none yet
    short next_pair = 1;
    std::array<Cell, std::size_t{screen_rows} * screen_cols> shadow{};
    bool drawn = false;  // shadow, margin and cursor are what the terminal shows
    int shown_border = -1, shown_row = -1, shown_col = -1, shown_hidden = -1;
    bool notice_up = false;
    const TextScreen* shown_screen = nullptr;
    std::uint64_t shown_version = 0;
    std::string reset;
    std::string dump_path;  // VT_SCREEN_DUMP: where each update's screen image goes

    // The cells just sent, as the 4000-byte text page, replaced whole so that a reader never
    // sees half of one. For checking what a terminal shows against what was meant.
    void dump(const TextScreen& s) const {
        const std::string tmp = dump_path + ".tmp";
        std::FILE* f = std::fopen(tmp.c_str(), "wb");
        if (f == nullptr) return;
        const auto image = s.image();
        const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
        if (std::fclose(f) == 0 && ok) std::rename(tmp.c_str(), dump_path.c_str());
    }

    short pair_for(short fg, short bg) {
        short& p = pairs[fg * 16 + bg];
        if (p == 0) {
            // Out of pairs on a poor terminal: the first pair is better than failing.
            if (next_pair >= COLOR_PAIRS || init_pair(next_pair, fg, bg) == ERR) return 1;
            p = next_pair++;
        }
        return p;
    }

    // Colour pair and attributes of a foreground and background in PC numbers.
    void colours(int fg, int bg, attr_t& attr, short& pair) {
        attr = A_NORMAL;
        pair = 0;
        if (!color) {
            if (fg >= 8) attr |= A_BOLD;
            if (bg != 0) attr |= A_REVERSE;
            return;
        }
        if (color16) {
            pair = pair_for(static_cast<short>(curses_base(fg) + (fg & 8)),
                            static_cast<short>(curses_base(bg) + (bg & 8)));
        } else {
            pair = pair_for(curses_base(fg), curses_base(bg));
            if (fg >= 8) attr |= A_BOLD;  // bright foregrounds on an eight-colour terminal
        }
    }

    void make_cell(std::uint8_t ch, int fg, int bg, cchar_t& cc) {
        attr_t attr;
        short pair;
        colours(fg, bg, attr, pair);
        wchar_t w[2] = {L' ', 0};
        if (utf8 && wide_ok[ch]) {
            w[0] = static_cast<wchar_t>(cp437::to_unicode(ch));
        } else if (const cchar_t* line = line_set_char(cp437::line_piece(ch))) {
            attr_t line_attr;
            short unused;
            getcchar(line, w, &line_attr, &unused, nullptr);
            attr |= line_attr;
        } else {
            w[0] = static_cast<wchar_t>(cp437::ascii_fallback(ch));
        }
        setcchar(&cc, w, attr, pair, nullptr);
    }

    void read_size() {
        winsize ws{};
        int r = 0, c = 0;
        if (::ioctl(fileno(out), TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
            r = ws.ws_row;
            c = ws.ws_col;
        } else {
            r = LINES;
            c = COLS;
        }
        if (r == rows && c == cols) return;
        resize_term(r, c);
        rows = r;
        cols = c;
        top = rows > screen_rows ? (rows - screen_rows) / 2 : 0;
        left = cols > screen_cols ? (cols - screen_cols) / 2 : 0;
        redraw_all();
    }

    void redraw_all() {
        drawn = false;
        notice_up = false;
        clearok(curscr, TRUE);
    }

    void cursor_visibility(int hidden) {
        if (hidden == shown_hidden) return;
        curs_set(hidden ? 0 : 1);
        shown_hidden = hidden;
    }

    void show_notice() {
        if (notice_up) return;
        werase(stdscr);
        char line1[64], line2[64];
        std::snprintf(line1, sizeof line1, "This window is too small: %d x %d.", cols, rows);
        std::snprintf(line2, sizeof line2, "Please make it at least %d x %d.", screen_cols,
                      screen_rows);
        int y = rows > 2 ? rows / 2 - 1 : 0;
        for (const char* text : {line1, line2}) {
            if (y >= rows) break;
            int len = static_cast<int>(std::strlen(text));
            int x = cols > len ? (cols - len) / 2 : 0;
            mvwaddnstr(stdscr, y++, x, text, cols - x);
        }
        cursor_visibility(1);
        wnoutrefresh(stdscr);
        doupdate();
        notice_up = true;
        shown_border = -1;
    }

    void paint_margin(int border) {
        cchar_t blank;
        make_cell(' ', 0, border, blank);  // a bright border only where there are 16 colours
        for (int y = 0; y < rows; ++y) {
            if (y < top || y >= top + screen_rows) {
                mvwhline_set(stdscr, y, 0, &blank, cols);
                continue;
            }
            if (left > 0) mvwhline_set(stdscr, y, 0, &blank, left);
            int right = left + screen_cols;
            if (right < cols) mvwhline_set(stdscr, y, right, &blank, cols - right);
        }
        shown_border = border;
    }

    void draw(const TextScreen& s) {
        if (!drawn || s.border() != shown_border) paint_margin(s.border());
        for (int r = 1; r <= screen_rows; ++r) {
            for (int c = 1; c <= screen_cols; ++c) {
                const Cell& cell = s.cell(r, c);
                Cell& old = shadow[(r - 1) * screen_cols + (c - 1)];
                if (drawn && old == cell) continue;
                cchar_t cc;
                make_cell(cell.ch, cell.fg, cell.bg, cc);
                mvwadd_wch(stdscr, top + r - 1, left + c - 1, &cc);
                old = cell;
            }
        }
        int row = s.cursor_row(), col = s.cursor_col() > screen_cols ? screen_cols : s.cursor_col();
        // A hidden cursor stays wherever the last cell was written: moving it back, and the
        // attribute reset that comes with the move, would double the bytes of an idle second.
        leaveok(stdscr, s.cursor_hidden() ? TRUE : FALSE);
        if (!s.cursor_hidden()) wmove(stdscr, top + row - 1, left + col - 1);
        if (!drawn) shown_hidden = -1;
        cursor_visibility(s.cursor_hidden() ? 1 : 0);
        drawn = true;
        shown_screen = &s;
        shown_version = s.version();
        shown_row = row;
        shown_col = col;
        wnoutrefresh(stdscr);
        doupdate();
        if (!dump_path.empty()) dump(s);
    }

    bool unchanged(const TextScreen& s) const {
        if (!drawn || s.border() != shown_border) return false;
        int col = s.cursor_col() > screen_cols ? screen_cols : s.cursor_col();
        if (!s.cursor_hidden() && (s.cursor_row() != shown_row || col != shown_col)) return false;
        if ((s.cursor_hidden() ? 1 : 0) != shown_hidden) return false;
        if (&s == shown_screen && s.version() == shown_version) return true;
        for (int r = 1; r <= screen_rows; ++r)
            for (int c = 1; c <= screen_cols; ++c)
                if (!(shadow[(r - 1) * screen_cols + (c - 1)] == s.cell(r, c))) return false;
        return true;
    }
};

TerminalDisplay::TerminalDisplay(std::FILE* out, std::FILE* in, const char* term)
    : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.out = out ? out : stdout;
    const char* name = term ? term : std::getenv("TERM");
    if (name != nullptr && *name != 0 && !can_move_cursor(term, m.out))
        throw std::runtime_error(std::string("cannot drive a terminal of type \"") + name +
                                 "\": it cannot move its cursor (see TERM)");
    m.scr = newterm(term, m.out, in ? in : stdin);
    if (m.scr == nullptr) {
        if (name == nullptr || *name == 0) throw std::runtime_error("TERM is not set");
        throw std::runtime_error(std::string("cannot drive a terminal of type \"") + name +
                                 "\" (see TERM)");
    }
    set_term(m.scr);
    raw();  // Ctrl-C, Ctrl-S, Ctrl-Z and Ctrl-\ are keys like any other
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    if (has_colors() && start_color() == OK) {
        // Every cell has a pair of its own; the terminal's own colours stay pair 0, so the
        // reset that ends each update is the short one.
        use_default_colors();
        m.color = true;
        m.color16 = COLORS >= 16;
    }
    m.utf8 = locale_is_utf8();
    for (int b = 0; b < 256; ++b)
        m.wide_ok[b] =
            ::wcwidth(static_cast<wchar_t>(cp437::to_unicode(static_cast<std::uint8_t>(b)))) == 1;
    m.reset = capability("sgr0") + capability("rmcup") + capability("cnorm");
    if (const char* dump = std::getenv("VT_SCREEN_DUMP")) m.dump_path = dump;
    m.read_size();
}

TerminalDisplay::~TerminalDisplay() {
    end();
}

void TerminalDisplay::refresh(const TextScreen& screen) {
    Impl& m = *impl_;
    if (m.ended || m.suspended) return;
    m.read_size();
    if (m.rows < screen_rows || m.cols < screen_cols) {
        m.show_notice();
        return;
    }
    if (m.unchanged(screen)) return;  // idle: not a byte goes out
    m.draw(screen);
}

void TerminalDisplay::suspend() {
    Impl& m = *impl_;
    if (m.ended || m.suspended) return;
    endwin();
    m.suspended = true;
}

void TerminalDisplay::resume() {
    Impl& m = *impl_;
    if (m.ended || !m.suspended) return;
    m.suspended = false;
    m.redraw_all();
}

void TerminalDisplay::redraw_all() {
    impl_->redraw_all();
}

void TerminalDisplay::reclaim() {
    if (impl_->ended || impl_->suspended) return;
    reset_prog_mode();
    impl_->redraw_all();
}

void TerminalDisplay::end() {
    Impl& m = *impl_;
    if (m.ended) return;
    if (!m.suspended) endwin();
    delscreen(m.scr);
    m.scr = nullptr;
    m.ended = true;
}

void TerminalDisplay::bell() {
    if (!impl_->ended && !impl_->suspended) beep();
}

const std::string& TerminalDisplay::reset_bytes() const {
    return impl_->reset;
}
int TerminalDisplay::terminal_rows() const {
    return impl_->rows;
}
int TerminalDisplay::terminal_cols() const {
    return impl_->cols;
}
bool TerminalDisplay::too_small() const {
    return impl_->notice_up;
}
bool TerminalDisplay::utf8() const {
    return impl_->utf8;
}

}  // namespace vt
