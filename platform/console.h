#pragma once
// Keys, waits and function keys as events. Every poll and every timed wait first shows the
// screen, then serves an armed function key once (never while that key's own handler runs);
// other keys that arrive during a wait are kept for the next poll.
#include <array>
#include <deque>
#include <functional>

#include "platform/platform.h"

namespace vt {

class Console {
public:
    using Handler = std::function<void()>;
    explicit Console(Platform& p) : p_(p) {}

    void arm(int fkey_number, Handler h);  // F1 = 1 ... F7 = 7
    void disarm(int fkey_number);
    void disarm_all();

    // Waits at most `max_ticks` for a key. An armed function key is served and reported as no
    // key; a handler that continues elsewhere throws through this call.
    Key poll(double max_ticks = 1.0);
    // Waits for any key, serving armed function keys meanwhile.
    Key wait_key();
    // Waits out `ticks` clock ticks by the clock, serving armed keys and keeping others.
    void wait_ticks(double ticks);
    // A tone that lasts its duration whether or not it is heard.
    void tone(int hz, double ticks);
    // The tone of a key (its click, say): cut short as soon as another key is waiting, as a
    // real speaker's would be, so type-ahead and a paste are taken at once while a person
    // typing hears every click. A key that cuts it is kept for the next poll, function keys
    // too, so keys act in the order they were typed.
    void key_tone(int hz, double ticks);
    void beep();
    bool keys_pending() const { return !pending_.empty(); }
    // A key is kept or has come in and not been taken: asks without waiting.
    bool key_waiting() { return !pending_.empty() || p_.keyboard.key_waiting(); }
    // Long work that waits for nothing shows its progress: the screen is sent when it was last
    // sent `progress_interval` or longer ago. `show` sends it now (before a step that removes
    // a text the operator must have seen).
    void show_progress();
    void show();
    static constexpr double progress_interval = 0.05;  // seconds

private:
    bool serve(const Key& k);
    Platform& p_;
    std::array<Handler, 8> handlers_{};
    std::array<bool, 8> running_{};
    std::deque<Key> pending_;
    double last_shown_ = -1e9;  // steady seconds of the last sending
};

}  // namespace vt
