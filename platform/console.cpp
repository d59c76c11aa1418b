// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/console.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

#include "base/timebase.h"

namespace vt {

Console::Console(Platform& p) : p_(p) {
    p_.printer.set_waiter(as_waiter_);
}

void Console::arm(int n, Handler h) {
    handlers_.at(n) = std::move(h);
}
void Console::disarm(int n) {
    handlers_.at(n) = nullptr;
}
void Console::disarm_all() {
    for (auto& h : handlers_) h = nullptr;
}

bool Console::serve(const Key& k, bool again) {
    int n = k.function_number();
    if (n == 0 || !handlers_[n] || (running_[n] && !again)) return false;
    // A copy: the handler may re-arm its own key.
    Handler h = handlers_[n];
    struct Guard {
        bool& flag;
        bool was;
        ~Guard() { flag = was; }
    } guard{running_[n], running_[n]};
    running_[n] = true;
    ++served_;
    h();
    return true;
}

Key Console::poll(double max_ticks) {
    Key k;
    if (!pending_.empty()) {
        k = pending_.front();
        pending_.pop_front();
    } else {
        show();
        int ms = static_cast<int>(std::lround(max_ticks * seconds_per_tick * 1000.0));
        k = p_.keyboard.poll(ms < 0 ? 0 : ms);
    }
    if (serve(k)) return Key{};
    return k;
}

Key Console::wait_key(const std::function<double()>& live) {
    for (;;) {
        Key k = poll(live ? live() : ticks_per_second);
        if (!k.none()) return k;
    }
}

Key Console::wait_new_key(const std::function<double()>& live) {
    std::deque<Key> typed = std::exchange(pending_, {});
    while (p_.keyboard.key_waiting()) {
        const Key k = p_.keyboard.poll(0);
        if (k.none()) break;
        typed.push_back(k);
    }
    // Back in front of any key typed after the answer, also when a function key's handler
    // continues elsewhere.
    struct PutBack {
        std::deque<Key>& pending;
        std::deque<Key>& typed;
        ~PutBack() { pending.insert(pending.begin(), typed.begin(), typed.end()); }
    } put_back{pending_, typed};
    return wait_key(live);
}

void Console::wait_ticks(double ticks, const std::function<double()>& live) {
    if (ticks <= 0) return;
    double start = p_.clock.steady_seconds();
    double want = ticks * seconds_per_tick;
    for (;;) {
        double done = p_.clock.steady_seconds() - start;
        double left = want - done;
        if (left <= 1e-9) return;
        const double step = live ? std::min(left, live() * seconds_per_tick) : left;
        show();
        int ms = static_cast<int>(std::ceil(step * 1000.0));
        Key k = p_.keyboard.poll(ms);
        if (k.none()) continue;
        if (!serve(k)) pending_.push_back(k);
    }
}

void Console::tone(int hz, double ticks) {
    if (ticks <= 0) return;
    p_.speaker.start_tone(hz, ticks);
    struct Stop {
        Speaker& s;
        ~Stop() { s.stop(); }
    } stop{p_.speaker};
    wait_ticks(ticks);
}

void Console::key_tone(int hz, double ticks) {
    if (ticks <= 0 || key_waiting()) return;
    p_.speaker.start_tone(hz, ticks);
    struct Stop {
        Speaker& s;
        ~Stop() { s.stop(); }
    } stop{p_.speaker};
    const double start = p_.clock.steady_seconds();
    const double want = ticks * seconds_per_tick;
    for (;;) {
        const double left = want - (p_.clock.steady_seconds() - start);
        if (left <= 1e-9) return;
        p_.display.refresh(p_.screen);
        Key k = p_.keyboard.poll(static_cast<int>(std::ceil(left * 1000.0)));
        if (k.none()) continue;
        pending_.push_back(k);
        return;
    }
}

void Console::beep() {
    p_.speaker.beep();
}

void Console::show() {
    p_.display.refresh(p_.screen);
    last_shown_ = p_.clock.steady_seconds();
}

void Console::show_progress() {
    if (p_.clock.steady_seconds() - last_shown_ >= progress_interval) show();
}

void Console::forget_typed_keys() {
    pending_.clear();
    while (p_.keyboard.key_waiting()) {
        const Key k = p_.keyboard.poll(0);
        if (k.none()) break;
        serve(k);
    }
}

void Console::printer_wait(int fd, short events, int max_ms) {
    if (printer_live_) {
        // The running items go where they stand; what is being drawn around the printer's
        // message keeps its place and colours.
        TextScreen& s = p_.screen;
        const int row = s.cursor_row(), col = s.cursor_col(), fg = s.foreground(),
                  bg = s.background();
        const bool hidden = s.cursor_hidden();
        printer_live_();
        s.color(fg, bg);
        s.locate(row, col, hidden);
    }
    p_.display.refresh(p_.screen);
    const Key k = p_.keyboard.poll_or_ready(max_ms, fd, events);
    if (k.none()) return;
    if (!serve(k, true)) pending_.push_back(k);
}

}  // namespace vt
