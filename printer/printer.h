// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line printer: items written one after the other on the current line, advance to a column
// with blanks, line end (CR LF) and form feed. A backend that cannot take the output throws
// Failure 24 (time-out), 25 (fault) or 27 (out of paper); the item that failed can be sent again.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// The program's own wait, lent to the printer: while a printer waits for its device, the
// screen is shown, the running items on it go on and the function keys act, as in any wait
// for a key. A key's handler may leave the wait by throwing; the printer lets it through.
class PrinterWaiter {
  public:
    // Returns after at most `max_ms`, sooner once `fd` (when not -1) is ready for `events`.
    virtual void printer_wait(int fd, short events, int max_ms) = 0;

  protected:
    ~PrinterWaiter() = default;
};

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
    void flush();
    // A printout starts over from its first page: drop whatever is held back and not yet
    // handed on, so the new start is not joined to the abandoned one.
    void discard();
    // What is wrong with the printer setting itself, for the operator; empty when nothing.
    virtual std::string setting_problem() const { return {}; }
    // False when no printer is set at all: there is nothing to wait for or to put right.
    virtual bool present() const { return true; }

    // Whose wait the printer waits in, for as long as that one lives (either may go first);
    // none, a plain sleep, by default.
    void set_waiter(std::weak_ptr<PrinterWaiter> w) { waiter_ = std::move(w); }
    bool has_waiter() const { return !waiter_.expired(); }
    // A key served during a wait of this printer is running: the printer is in the middle of
    // an item and takes no other until that wait is over.
    bool waiting() const { return waiting_; }

  protected:
    virtual void send(std::string_view bytes) = 0;
    virtual void hand_over() {}
    virtual void drop_held() {}
    // Every wait of a backend for its device: at most `max_ms`, sooner once `fd` is ready.
    void wait(int fd, short events, int max_ms);

  private:
    void refuse_while_waiting() const;
    int column_ = 1;
    std::weak_ptr<PrinterWaiter> waiter_;
    bool waiting_ = false;
};

// No printer configured: every output is a time-out at once. `problem` tells why, when the
// setting was meant to name a printer and names none.
class NoPrinter : public Printer {
  public:
    explicit NoPrinter(std::string problem = {}) : problem_(std::move(problem)) {}
    std::string setting_problem() const override { return problem_; }
    bool present() const override { return false; }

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

  protected:
    void send(std::string_view bytes) override;
    void drop_held() override { partial_ = {}; }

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

  protected:
    void send(std::string_view bytes) override;
    // Puts what was written on stable storage.
    void hand_over() override;
    void drop_held() override { partial_ = {}; }

  private:
    std::string path_;
    int fd_ = -1;
    PartialItem partial_;
};

// The system's print spooler: each page goes to the print command as one job, the page on its
// standard input, and flush() sends the page begun. A page is whole once its form feed is in and
// something of the next one comes; the line ends right after a form feed still wait with it, so
// that at the end (flush) they go out in the last page's job instead of as a job of their own,
// a sheet more on a spooler that ejects one per job. A job with nothing to print on it is none.
// The command runs without a shell. A command that cannot be started or does not succeed is a
// fault (25); one that neither takes the page nor ends within the time-out is a time-out (24).
class SpoolPrinter : public Printer {
  public:
    explicit SpoolPrinter(std::vector<std::string> command,
                          double timeout_seconds = printer_timeout_seconds);
    const std::string& held_page() const { return page_; }

  protected:
    void send(std::string_view bytes) override;
    void hand_over() override;
    void drop_held() override;

  private:
    struct Job;
    // One page as one job: the command started, the page fed to it, its end awaited.
    void submit(const std::string& page);
    void start_job(Job& job);
    // False when the command ended without taking the whole page.
    bool feed_page(Job& job, const std::string& page,
                   std::chrono::steady_clock::time_point& deadline);
    // The command's exit status.
    int await_end(Job& job, std::chrono::steady_clock::time_point deadline);
    std::vector<std::string> command_;
    double timeout_;
    std::string page_;  // the pages not yet handed over
    size_t ended_ = 0;  // page_ up to here is a whole page, ended by its form feed
    PartialItem partial_;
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
