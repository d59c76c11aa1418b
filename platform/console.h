// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keys, waits and function keys as events. Every poll and every timed wait first shows the
// screen, then serves an armed function key once (never while that key's own handler runs);
// other keys that arrive during a wait are kept for the next poll. The printer waits in the
// same way (the console lends it its wait): a printer that takes nothing neither hides the
// screen nor holds the function keys.
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "platform/platform.h"

namespace vt {

class Console : public PrinterWaiter {
  public:
    using Handler = std::function<void()>;
    // Becomes the wait of the platform's printer for as long as it lives.
    explicit Console(Platform& p);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void arm(int fkey_number, Handler h);  // F1 = 1 ... F7 = 7
    using Handlers = std::array<Handler, 8>;
    // Puts `h` in place of the armed keys and gives the ones it replaces, to be put back.
    Handlers exchange_handlers(Handlers h) { return std::exchange(handlers_, std::move(h)); }
    void disarm(int fkey_number);
    void disarm_all();

    // Waits at most `max_ticks` for a key. An armed function key is served and reported as no
    // key; a handler that continues elsewhere throws through this call.
    Key poll(double max_ticks = 1.0);
    // Waits for any key, serving armed function keys meanwhile. `live`, when given, is drawn
    // before each step of the wait and gives the step's length in ticks (the running clock).
    Key wait_key(const std::function<double()>& live = {});
    // Waits for a key pressed from now on, serving armed function keys meanwhile: a question
    // that comes up by itself (a printer fault) is not answered by keys typed before it. Those
    // are kept, in their order, for what comes after it.
    // `live` as for wait_key.
    Key wait_new_key(const std::function<double()>& live = {});
    // Waits out `ticks` clock ticks by the clock, serving armed keys and keeping others; `live`
    // as for wait_key.
    void wait_ticks(double ticks, const std::function<double()>& live = {});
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
    // Forgets the keys typed and not yet taken, so that a question that comes up by itself (a
    // printer's time-out) is answered only by a key pressed once it can be read.
    void forget_typed_keys();

    // What a wait for the printer keeps running on the screen (the clock, say), drawn before
    // each step of the wait; nothing when empty. Gives the one it replaces, to be put back.
    Handler keep_live_while_printing(Handler draw) {
        return std::exchange(printer_live_, std::move(draw));
    }
    // A step of a printer's wait: the running items drawn, the screen shown, a function key
    // served at once and any other key kept. A key whose own handler is what waits on the
    // printer (F7 switching it on, say) is served again too: pressed again, it leaves.
    void printer_wait(int fd, short events, int max_ms) override;

    // How many function keys have been served: a wait that served one may have come back to
    // a screen drawn anew.
    long served() const { return served_; }

  private:
    // `again`: even while that key's own handler runs (it waits on the printer, and the key
    // pressed again means to leave that wait).
    bool serve(const Key& k, bool again = false);
    Platform& p_;
    std::array<Handler, 8> handlers_{};
    std::array<bool, 8> running_{};
    std::deque<Key> pending_;
    double last_shown_ = -1e9;  // steady seconds of the last sending
    long served_ = 0;
    Handler printer_live_;
    // This console as the printer holds it: gone with the console, whichever ends first.
    std::shared_ptr<PrinterWaiter> as_waiter_{std::make_shared<char>(), this};
};

}  // namespace vt
