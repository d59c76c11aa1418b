// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/terminal_display.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "base/fd_io.h"
#include "screen/renderer.h"
#include "screen/terminal_locale.h"

// Last: the curses headers define macros that would clash with our own names. Only terminfo's
// layer is used (setupterm, its strings for the keyboard); the curses screen is not.
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>
#undef bell

namespace vt {
namespace {

constexpr int screen_rows = TextScreen::rows, screen_cols = TextScreen::cols;

// The program's terminal modes, as a full-screen program needs them: keys as they come
// (Ctrl-C, Ctrl-S, Ctrl-Z and Ctrl-\ are keys like any other), no echo, no newline mapping.
termios program_modes(termios t) {
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR);
    t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

}  // namespace

struct TerminalDisplay::Impl {
    std::FILE* out = nullptr;
    int fd = -1;
    TERMINAL* terminal = nullptr;  // the terminfo entry, kept for the keyboard's key strings
    TerminalCaps caps;
    termios shell_modes{};
    bool have_modes = false;
    bool ended = false, suspended = false;
    int rows = 0, cols = 0;
    Shown shown;
    bool notice_up = false;
    std::string reset;
    std::string dump_path;  // VT_SCREEN_DUMP: where each update's screen image goes
    std::array<std::uint8_t, 4000> dumped{};

    // The cells just sent, as the 4000-byte text page, replaced whole so that a reader never
    // sees half of one. For checking what a terminal shows against what was meant.
    void dump(const TextScreen& s) {
        const auto image = s.image();
        if (image == dumped) return;
        dumped = image;
        const std::string tmp = dump_path + ".tmp";
        std::FILE* f = std::fopen(tmp.c_str(), "wb");
        if (f == nullptr) return;
        const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
        if (std::fclose(f) == 0 && ok) std::rename(tmp.c_str(), dump_path.c_str());
    }

    void send(const std::string& bytes) const {
        if (bytes.empty()) return;
        std::fflush(out);
        write_all(fd, bytes);
    }

    void program_mode() const {
        if (!have_modes) return;
        const termios t = program_modes(shell_modes);
        ::tcsetattr(fd, TCSADRAIN, &t);
    }

    void shell_mode() const {
        if (have_modes) ::tcsetattr(fd, TCSADRAIN, &shell_modes);
    }

    // Into the program's own screen, the line set ready; everything is drawn at the next update.
    void enter() {
        program_mode();
        send(fill_in(caps.smcup) + fill_in(caps.enacs));
        redraw_all();
    }

    // Back to the shell's screen: attributes off, the cursor at the bottom line and shown.
    void leave() {
        std::string bytes = fill_in(caps.sgr0);
        if (rows > 0) bytes += fill_in(caps.cup, rows - 1, 0);
        bytes += fill_in(caps.cnorm) + fill_in(caps.rmcup);
        send(bytes);
        shell_mode();
        redraw_all();
    }

    // To another program that shows its text in this program's own screen: cleared, the
    // attributes off and the cursor shown, the shell's screen left as it was found.
    void lend() {
        send(fill_in(caps.sgr0) + fill_in(caps.clear) + fill_in(caps.cnorm));
        shell_mode();
        redraw_all();
    }

    void read_size() {
        winsize ws{};
        int r = 0, c = 0;
        if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
            r = ws.ws_row;
            c = ws.ws_col;
        } else {
            r = tigetnum("lines") > 0 ? tigetnum("lines") : screen_rows;
            c = tigetnum("cols") > 0 ? tigetnum("cols") : screen_cols;
        }
        if (r == rows && c == cols) return;
        rows = r;
        cols = c;
        redraw_all();
    }

    void redraw_all() {
        shown.known = false;
        notice_up = false;
    }

    bool update(const Frame& next) {
        Update up = render_update(shown, next, caps);
        send(up.bytes);
        shown = std::move(up.shown);
        return !up.bytes.empty();
    }

    void show_notice() {
        if (notice_up) return;
        update(compose_frame(TextScreen{}, rows, cols));
        notice_up = true;
    }

    void draw(const TextScreen& s) {
        // Compared cell by cell every time: an idle second sends no byte.
        notice_up = false;
        update(compose_frame(s, rows, cols));
        if (!dump_path.empty()) dump(s);
    }
};

TerminalDisplay::TerminalDisplay(std::FILE* out, std::FILE* in, const char* term)
    : impl_(std::make_unique<Impl>()) {
    (void)in;  // keys are read by the keyboard, on its own descriptor
    Impl& m = *impl_;
    m.out = out ? out : stdout;
    m.fd = ::fileno(m.out);
    const char* name = term ? term : std::getenv("TERM");
    if (name == nullptr || *name == 0) throw std::runtime_error("TERM is not set");
    int error = 0;
    TERMINAL* const before = cur_term;
    if (setupterm(name, m.fd, &error) != OK) {
        set_curterm(before);
        throw std::runtime_error(std::string("cannot drive a terminal of type \"") + name +
                                 "\" (see TERM)");
    }
    m.terminal = cur_term;
    m.caps = TerminalCaps::current(locale_is_utf8());
    // One that cannot put its cursor anywhere (TERM=dumb) would show the first line and
    // nothing else while keys act unseen, so it is refused before a byte is sent.
    if (m.caps.cup.empty()) {
        del_curterm(set_curterm(before));
        throw std::runtime_error(std::string("cannot drive a terminal of type \"") + name +
                                 "\": it cannot move its cursor (see TERM)");
    }
    m.have_modes = ::tcgetattr(m.fd, &m.shell_modes) == 0;
    m.reset = fill_in(m.caps.sgr0) + fill_in(m.caps.rmcup) + fill_in(m.caps.cnorm);
    if (const char* dump = std::getenv("VT_SCREEN_DUMP")) m.dump_path = dump;
    m.enter();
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
    m.draw(screen);
}

void TerminalDisplay::suspend() {
    Impl& m = *impl_;
    if (m.ended || m.suspended) return;
    m.leave();
    m.suspended = true;
}

void TerminalDisplay::lend() {
    Impl& m = *impl_;
    if (m.ended || m.suspended) return;
    m.lend();
    m.suspended = true;
}

void TerminalDisplay::resume() {
    Impl& m = *impl_;
    if (m.ended || !m.suspended) return;
    m.suspended = false;
    m.enter();
}

void TerminalDisplay::redraw_all() {
    impl_->redraw_all();
}

void TerminalDisplay::reclaim() {
    if (impl_->ended || impl_->suspended) return;
    // The shell may have changed the modes and the screen while the program was stopped.
    impl_->enter();
}

void TerminalDisplay::end() {
    Impl& m = *impl_;
    if (m.ended) return;
    if (!m.suspended) m.leave();
    if (m.terminal != nullptr) {
        if (cur_term == m.terminal) {
            del_curterm(set_curterm(nullptr));
        } else {
            del_curterm(m.terminal);
        }
    }
    m.terminal = nullptr;
    m.ended = true;
}

void TerminalDisplay::bell() {
    if (!impl_->ended && !impl_->suspended) impl_->send(fill_in(impl_->caps.bel));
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
    return impl_->caps.utf8;
}

}  // namespace vt
