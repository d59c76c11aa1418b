// SPDX-License-Identifier: GPL-3.0-or-later
// Terminfo's strings for the renderer. Kept apart: the curses headers define macros that would
// clash with our own names.
#include <unistd.h>

#include <cwchar>

#include "screen/cp437.h"
#include "screen/renderer.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace vt {
namespace {

std::string string_cap(const char* name) {
    const char* s = tigetstr(name);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): tigetstr's own "not a string" answer
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
    return s;
}

}  // namespace

std::string fill_in(const std::string& cap, int p1, int p2) {
    if (cap.empty()) return {};
    std::string filled = cap;
    if (cap.find('%') != std::string::npos) {
        const char* s = tiparm(cap.c_str(), p1, p2);
        filled = s ? s : "";
    }
    std::string out;
    for (std::size_t i = 0; i < filled.size(); ++i) {
        if (filled[i] == '$' && i + 1 < filled.size() && filled[i + 1] == '<') {
            const std::size_t close = filled.find('>', i);
            if (close != std::string::npos) {
                i = close;
                continue;
            }
        }
        out += filled[i];
    }
    return out;
}

TerminalCaps TerminalCaps::current(bool utf8) {
    TerminalCaps c;
    if (cur_term == nullptr) return c;
    c.cup = string_cap("cup");
    c.hpa = string_cap("hpa");
    c.vpa = string_cap("vpa");
    c.cuf = string_cap("cuf");
    c.cub = string_cap("cub");
    c.cuu = string_cap("cuu");
    c.cud = string_cap("cud");
    c.cuf1 = string_cap("cuf1");
    c.cub1 = string_cap("cub1");
    c.cuu1 = string_cap("cuu1");
    c.cr = string_cap("cr");
    c.home = string_cap("home");
    c.clear = string_cap("clear");
    c.sgr0 = string_cap("sgr0");
    c.bold = string_cap("bold");
    c.rev = string_cap("rev");
    c.setaf = string_cap("setaf");
    c.setab = string_cap("setab");
    c.smacs = string_cap("smacs");
    c.rmacs = string_cap("rmacs");
    c.civis = string_cap("civis");
    c.cnorm = string_cap("cnorm");
    c.smcup = string_cap("smcup");
    c.rmcup = string_cap("rmcup");
    c.enacs = string_cap("enacs");
    c.bel = string_cap("bel");
    const std::string acsc = string_cap("acsc");
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
        const auto name = static_cast<unsigned char>(acsc[i]);
        if (name < c.acs.size()) c.acs[name] = acsc[i + 1];
    }
    const int colours = tigetnum("colors");
    // Colours need both colour strings; one without the other is treated as none.
    c.colours = colours > 0 && !c.setaf.empty() && !c.setab.empty() ? colours : 0;
    c.auto_margin = tigetflag("am") > 0;
    c.eat_newline = tigetflag("xenl") > 0;
    c.utf8 = utf8;
    for (int b = 0; b < 256; ++b)
        c.one_column[b] =
            ::wcwidth(static_cast<wchar_t>(cp437::to_unicode(static_cast<std::uint8_t>(b)))) == 1;
    return c;
}

TerminalCaps TerminalCaps::lookup(const char* term, bool utf8) {
    TERMINAL* const before = cur_term;
    int error = 0;
    if (setupterm(term, STDOUT_FILENO, &error) != OK) {
        set_curterm(before);
        return {};
    }
    TerminalCaps c = current(utf8);
    del_curterm(set_curterm(before));
    return c;
}

}  // namespace vt
