#include "platform/console.h"

#include <cmath>

#include "base/timebase.h"

namespace vt {

void Console::arm(int n, Handler h) { handlers_.at(n) = std::move(h); }
void Console::disarm(int n) { handlers_.at(n) = nullptr; }
void Console::disarm_all() {
    for (auto& h : handlers_) h = nullptr;
}

bool Console::serve(const Key& k) {
    int n = k.function_number();
    if (n == 0 || !handlers_[n] || running_[n]) return false;
    // A copy: the handler may re-arm its own key.
    Handler h = handlers_[n];
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{running_[n]};
    running_[n] = true;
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

Key Console::wait_key() {
    for (;;) {
        Key k = poll(ticks_per_second);
        if (!k.none()) return k;
    }
}

void Console::wait_ticks(double ticks) {
    if (ticks <= 0) return;
    double start = p_.clock.steady_seconds();
    double want = ticks * seconds_per_tick;
    for (;;) {
        double done = p_.clock.steady_seconds() - start;
        double left = want - done;
        if (left <= 1e-9) return;
        show();
        int ms = static_cast<int>(std::ceil(left * 1000.0));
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

void Console::beep() { p_.speaker.beep(); }

void Console::show() {
    p_.display.refresh(p_.screen);
    last_shown_ = p_.clock.steady_seconds();
}

void Console::show_progress() {
    if (p_.clock.steady_seconds() - last_shown_ >= progress_interval) show();
}

}  // namespace vt
