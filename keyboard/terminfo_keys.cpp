// SPDX-License-Identifier: GPL-3.0-or-later
// Kept apart: the curses headers define macros that would clash with our own names.
#define NCURSES_NOMACROS
#include <curses.h>

#include "keyboard/terminal_keyboard.h"

namespace vt {

std::vector<std::pair<std::string, int>> terminfo_key_sequences() {
    static const std::pair<const char*, int> caps[] = {
        {"kf1", Key::f1},      {"kf2", Key::f2},        {"kf3", Key::f3},
        {"kf4", Key::f4},      {"kf5", Key::f5},        {"kf6", Key::f6},
        {"kf7", Key::f7},      {"kf8", Key::f8},        {"kf9", Key::f9},
        {"kf10", Key::f10},    {"kf11", Key::f11},      {"kf12", Key::f12},
        {"kcuu1", Key::up},    {"kcud1", Key::down},    {"kcub1", Key::left},
        {"kcuf1", Key::right}, {"khome", Key::home},    {"kend", Key::end},
        {"kpp", Key::page_up}, {"knp", Key::page_down}, {"kich1", Key::insert},
        {"kdch1", Key::del},   {"kent", Key::enter}};
    std::vector<std::pair<std::string, int>> out;
    for (auto [cap, code] : caps) {
        // Without a terminal, tigetstr answers "no such string".
        char* s = tigetstr(cap);
        // NOLINTNEXTLINE(performance-no-int-to-ptr): tigetstr's own "not a string" answer
        if (s == nullptr || s == reinterpret_cast<char*>(-1) || *s == 0) continue;
        out.emplace_back(s, code);
    }
    return out;
}

}  // namespace vt
