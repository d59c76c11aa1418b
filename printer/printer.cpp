// SPDX-License-Identifier: GPL-3.0-or-later
#include "printer/printer.h"

#include <poll.h>

#include "base/failure.h"

namespace vt {

// A key served while the printer waits may not start another printer item: the one under
// way is half out, and a second would be mixed into it.
void Printer::refuse_while_waiting() const {
    if (waiting_)
        throw Failure(failure::device_timeout, "the printer is still taking earlier output");
}

void Printer::print(std::string_view text) {
    refuse_while_waiting();
    // A line printer wraps at 80 columns like the screen does.
    if (column_ > 1 && column_ + static_cast<int>(text.size()) > 81) line_end();
    send(text);
    column_ += static_cast<int>(text.size());
}

void Printer::tab_to(int col) {
    refuse_while_waiting();
    if (col < column_) line_end();
    if (col > column_) {
        send(std::string(col - column_, ' '));
        column_ = col;
    }
}

void Printer::line_end() {
    refuse_while_waiting();
    send("\r\n");
    column_ = 1;
}

void Printer::form_feed() {
    refuse_while_waiting();
    send("\f");
    column_ = 1;
}

// Called from a key served during a wait (the printer switched off while it hangs), these
// leave what is held alone: the wait that is under way still owns it.
void Printer::flush() {
    if (!waiting_) hand_over();
}

void Printer::discard() {
    if (!waiting_) drop_held();
}

void Printer::wait(int fd, short events, int max_ms) {
    if (max_ms < 0) max_ms = 0;
    const std::shared_ptr<PrinterWaiter> waiter = waiter_.lock();
    if (!waiter) {
        pollfd p{fd, events, 0};
        ::poll(&p, 1, max_ms);
        return;
    }
    struct Waiting {
        bool& flag;
        ~Waiting() { flag = false; }
    } waiting{waiting_};
    waiting_ = true;
    waiter->printer_wait(fd, events, max_ms);
}

void NoPrinter::send(std::string_view) {
    throw Failure(failure::device_timeout, "no printer");
}

}  // namespace vt
