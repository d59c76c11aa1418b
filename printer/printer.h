#pragma once
// The line printer: items written one after the other on the current line, advance to a column
// with blanks, line end (CR LF) and form feed. A backend that cannot take the output throws
// Failure 24 (time-out), 25 (fault) or 27 (out of paper); the item that failed can be sent again.
#include <memory>
#include <string>
#include <string_view>

namespace vt {

class Printer {
public:
    virtual ~Printer() = default;
    void print(std::string_view text);
    // Blanks up to column `col`; a column already passed is reached on the next line.
    void tab_to(int col);
    void line_end();
    void form_feed();
    int column() const { return column_; }
    // The printer is switched off, the band changes or the program ends: hand over what is
    // held (a spooler sends its last page).
    virtual void flush() {}

protected:
    virtual void send(std::string_view bytes) = 0;

private:
    int column_ = 1;
};

// No printer configured: every output is a time-out at once.
class NoPrinter : public Printer {
protected:
    void send(std::string_view) override;
};

}  // namespace vt

namespace vt {
// The printer the operator chose in the environment (VT_PRINTER); none when nothing is set and
// no printer device can be written.
std::unique_ptr<Printer> make_printer_from_environment();
}  // namespace vt
