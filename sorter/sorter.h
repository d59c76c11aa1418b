// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SORT-VT: picks one band file, sorts its contacts by call sign and prints them as a paged
// report grouped by call area, then hands back to the monochrome logging program.
//
// The program is a loop of stages; each stage returns the stage it continues at. F1 and F2
// are armed for the whole run: they pick a colour set and abandon whatever is under way by
// throwing back to the loop, which goes on at the title screen, so the call stack never grows.
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/timebase.h"
#include "logfiles/log_files.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "sorter/sort_keys.h"

namespace vt {

// The eight colour roles of the sort program's screens.
struct SortColours {
    int background, heading, bright, frame, accent, note, checklist, alert;
    bool operator==(const SortColours&) const = default;
};
SortColours mono_colours();           // F1, and the default
SortColours colour_screen_colours();  // F2

class Sorter {
  public:
    explicit Sorter(Platform& p);
    // Runs until the program ends. Handing back to the logging program throws EndProgram, and
    // so does an end on a failure (status 1, with what failed).
    void run();

    // The pause between two tries of a printer that reports a fault or no paper: one second.
    static constexpr double printer_retry_ticks = ticks_per_second;

  private:
    enum class Stage {
        start,
        title,
        band_prompt,
        load_and_sort,
        checklist,
        print,
        print_retry,
        closing_menu,
        end,
    };
    // Thrown by F1 and F2: goes on at the title screen.
    struct RestartAtTitle {};

    // The printer as the report uses it. A fault or paper-out is told on the screen and the
    // same call made again a moment later until the printer takes it, so the report goes out
    // exactly once, whole; a time-out goes on to the failure dispatcher.
    class ReportPrinter {
      public:
        explicit ReportPrinter(Sorter& s) : s_(s) {}
        void print(std::string_view text);
        void tab_to(int col);
        void line_end();
        void form_feed();
        // Hands over what the printer holds (a spooler's last page).
        void flush();

      private:
        template <class Item>
        void send(Item item);
        Sorter& s_;
    };

    // Everything the run keeps; choice 1 of the closing menu starts again with a fresh one.
    struct State {
        SortColours colours = mono_colours();
        // Which state file a missing file means: none yet, the club name, the band from on.
        enum class Reading { nothing, club_name, band } reading = Reading::nothing;
        std::string club_name;
        std::string default_band;
        std::string entry;  // the band-mode name chosen
        std::unique_ptr<BandFile> band;
        SortTable table;
        int contacts = 0;
        int pages = 0;
        bool printing = false;
        int page = 1;
        int lines_on_page = 0;
        std::deque<Key> typed_while_printing;  // for the closing menu
        double last_key_check = 0;
    };

    Stage run_stage(Stage s);
    Stage dispatch(const Failure& f);

    // Start-up and band selection.
    Stage start_up();
    Stage title();
    Stage band_prompt();
    void show_band_listing();
    std::string read_line(int row, int col, size_t max_chars);
    void refuse_band(int col, const std::string& lead, const std::string& tail);

    // Loading and sorting.
    Stage load_and_sort();

    // Printing.
    Stage checklist();
    Stage print_log();
    Stage print_from_retry();
    void print_heading(int i, bool first);
    void print_contact_line(int i);
    void look_at_keys_while_printing();
    // The printer fault told on rows 22 and 24 of the printing frame, or taken away.
    void show_printer_fault(const Failure& f);
    void clear_printer_fault();
    Stage closing_menu();
    [[noreturn]] void hand_back();

    // Screen helpers.
    void fg(int colour);
    void at(int row, int col, const std::string& text);
    void shade_run(int row, int col, int count);
    // One shade character at `left` and one at `right` on each row from `from` to `to`.
    void shade_sides(int from, int to, int left, int right);
    void clear_rows(int from, int to);
    void wait_a_moment(double ticks);

    Platform& p_;
    TextScreen& screen_;
    Console console_;
    State st_;
    std::string failed_;  // why the run ended on a failure; empty for a normal end
};

}  // namespace vt
