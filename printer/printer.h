#pragma once
// The line printer: items written one after the other on the current line, advance to a column
// with blanks, line end (CR LF) and form feed. A backend that cannot take the output throws
// Failure 24 (time-out), 25 (fault) or 27 (out of paper); the item that failed can be sent again.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    // A printout starts over from its first page: drop whatever is held back and not yet
    // handed on, so the new start is not joined to the abandoned one.
    virtual void discard() {}
    // What is wrong with the printer setting itself, for the operator; empty when nothing.
    virtual std::string setting_problem() const { return {}; }

protected:
    virtual void send(std::string_view bytes) = 0;

private:
    int column_ = 1;
};

// No printer configured: every output is a time-out at once. `problem` tells why, when the
// setting was meant to name a printer and names none.
class NoPrinter : public Printer {
public:
    explicit NoPrinter(std::string problem = {}) : problem_(std::move(problem)) {}
    std::string setting_problem() const override { return problem_; }

protected:
    void send(std::string_view) override;

private:
    std::string problem_;
};

// The printer may take nothing for this long before it is a time-out; the screens tell the
// operator it is 30 seconds.
inline constexpr double printer_timeout_seconds = 30.0;

// Remembers how much of a failed item did reach the printer, so that sending the same item
// again finishes it instead of printing its first part twice.
class PartialItem {
public:
    // Bytes of `item` already out when it is the item that failed last.
    size_t resume_at(std::string_view item);
    void failed(std::string_view item, size_t done);

private:
    std::string item_;
    size_t done_ = 0;
};

// A printer device (a line-printer port, or a named pipe) written without blocking. A device
// that takes nothing for `timeout_seconds` is a time-out (24); where the driver reports its
// status, paper out is 27 and offline or error 25; a write refused for lack of space is 27
// and an I/O error 25. A device that is missing or not yet read keeps being tried until the
// time-out.
class DevicePrinter : public Printer {
public:
    explicit DevicePrinter(std::string path, double timeout_seconds = printer_timeout_seconds);
    ~DevicePrinter() override;
    DevicePrinter(const DevicePrinter&) = delete;
    DevicePrinter& operator=(const DevicePrinter&) = delete;
    void discard() override { partial_ = {}; }

protected:
    void send(std::string_view bytes) override;

private:
    bool open_device();
    void close_device();
    void check_status() const;
    std::string path_;
    double timeout_;
    int fd_ = -1;
    PartialItem partial_;
};

// The work sheet appended to a text file, form feeds kept: a work sheet without paper. A full
// disk is out of paper (27), any other write failure a fault (25).
class FilePrinter : public Printer {
public:
    explicit FilePrinter(std::string path);
    ~FilePrinter() override;
    FilePrinter(const FilePrinter&) = delete;
    FilePrinter& operator=(const FilePrinter&) = delete;
    // Puts what was written on stable storage.
    void flush() override;
    void discard() override { partial_ = {}; }

protected:
    void send(std::string_view bytes) override;

private:
    std::string path_;
    int fd_ = -1;
    PartialItem partial_;
};

// The system's print spooler: each finished page (up to and including its form feed) goes to
// the print command as one job, the page on its standard input; flush() sends the page begun.
// The command runs without a shell. A command that cannot be started or does not succeed is a
// fault (25); one that neither takes the page nor ends within the time-out is a time-out (24).
class SpoolPrinter : public Printer {
public:
    explicit SpoolPrinter(std::vector<std::string> command,
                          double timeout_seconds = printer_timeout_seconds);
    void flush() override;
    void discard() override { page_.clear(); }
    const std::string& held_page() const { return page_; }

protected:
    void send(std::string_view bytes) override;

private:
    void submit(const std::string& page) const;
    std::vector<std::string> command_;
    double timeout_;
    std::string page_;
};

// The words of a print command, split at blanks and tabs as given (no quoting, no shell).
std::vector<std::string> split_command_words(std::string_view command);

// The printer a setting names: "device:PATH", "file:PATH", "spool:COMMAND" or "none". An empty
// setting takes the first line-printer device that exists and can be written, else none; a
// setting of any other form is none.
std::unique_ptr<Printer> make_printer(std::string_view setting);

// The printer the operator chose in the environment (VT_PRINTER); none when nothing is set and
// no printer device can be written.
std::unique_ptr<Printer> make_printer_from_environment();
}  // namespace vt
