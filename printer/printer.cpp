#include "printer/printer.h"

#include "base/failure.h"

namespace vt {

void Printer::print(std::string_view text) {
    // A line printer wraps at 80 columns like the screen does.
    if (column_ > 1 && column_ + static_cast<int>(text.size()) > 81) line_end();
    send(text);
    column_ += static_cast<int>(text.size());
}

void Printer::tab_to(int col) {
    if (col < column_) line_end();
    if (col > column_) {
        send(std::string(col - column_, ' '));
        column_ = col;
    }
}

void Printer::line_end() {
    send("\r\n");
    column_ = 1;
}

void Printer::form_feed() {
    send("\f");
    column_ = 1;
}

void NoPrinter::send(std::string_view) {
    throw Failure(failure::device_timeout, "no printer");
}

}  // namespace vt
