// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The logging program: one flow of stages over one program state. Each stage returns the stage
// it continues at; a function-key handler or the error trap that continues elsewhere throws
// ContinueAt, so the call stack never grows from one contact to the next.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "club/club.h"
#include "logfiles/folder_lock.h"
#include "logfiles/log_files.h"
#include "logger/band_log.h"
#include "logger/field_editor.h"
#include "logger/help_screens.h"
#include "logger/rate_display.h"
#include "logger/sounds.h"
#include "logger/variant.h"
#include "logger/work_sheet.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace vt {

enum class Stage {
    start_of_program,
    load_band_file,
    show_band_heading,
    redraw_main_screen,
    restart_call_prompt,
    call_prompt,
    club_name_screen,
    clock_set,
    title_block,
    end_program,
};

struct ContinueAt {
    Stage stage;
};

// Where the program stood when a failure came; the error trap's rules tell them apart.
enum class ErrorRegion {
    start_up,      // the title block and the state files, before the start-up questions
    main_screen,   // the start-up questions, loading a band and logging
    printer_test,  // the start-up's printer test: a printer that times out is switched off
    // A clock set, a function key's work, the review and the search, printing: a failure 5
    // here is a clock time that was refused.
    after_clock_set,
};

namespace charset {
// Every position of a call sign takes any of these; "*" begins a search of the log, "?" the
// wipe word.
inline const std::string call_sign = "ABCDEFGHIJKLMNOP?*QRSTUVWXYZ1234567890";
inline const std::string letters_digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
inline const std::string club =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz1234567890-/',:.";
inline const std::string digits = "1234567890";
}  // namespace charset

struct LoggerState {
    bool printer_on = false;
    bool rate_display_on = true;
    std::string club_name;
    // The club name offered is not in ClubName.DAT yet (it came from the club's CLUB.DAT).
    bool club_name_unsaved = false;
    double start_time = 0;
    // A clock set asked for by the start-up question: it goes on to load the band.
    bool clock_set_at_start = false;
    int other_bands_total = 0;
    // In a club: the other stations' contacts on every band, as they have arrived.
    int club_contacts = 0;
    std::string call_entry, class_entry;
    int dup_index = 0;
    // The duplicate display came from a correction: it goes back to the correction.
    bool duplicate_of_correction = false;
    Field field;
    RateDisplay rate;
    // The contact under correction, for the duplicate display to come back to.
    int correct_p = 0;
    ContactRecord correct_rec;
    ErrorRegion region = ErrorRegion::start_up;
    // Row 25's word on the state files as this start found them; empty when all was well.
    std::string start_note;
};

// Row 25's plain words for a write the disk refused.
std::string storage_trouble_text(const Failure& f, const std::string& lost);

class Logger {
  public:
    Logger(Platform& p, Variant v);
    // Runs until the operator quits (returns) or another program is started (throws
    // EndProgram with its path).
    void run();

    // For tests and tools to look at; nothing outside changes them.
    const LoggerState& state() const { return state_; }
    const BandLog& band_log() const { return log_; }
    const Variant& variant() const { return v_; }
    Console& console() { return con_; }
    // After run() returns: one line on how the run ended, for after the terminal is given
    // back (its last screen goes with it).
    const std::string& farewell() const { return farewell_; }

  private:
    // Tests reach the few steps they try out on their own through it.
    friend struct LoggerTestAccess;

    // Runs one stage and gives the stage it continues at.
    Stage run_stage(Stage st);

    // ---- start-up, loading and the main screen
    Stage start_of_program();
    [[noreturn]] void refuse_folder_in_use(const std::string& holder);
    [[noreturn]] void refuse_unlockable_folder(const std::string& why);
    // In a station folder of a club: claims it for this laptop, or refuses a replica of a
    // station another laptop owns.
    void claim_station();
    void refuse_replica();
    // Seconds of the day the event started: the club's first start in a club, else this
    // station's.
    double event_start() const;
    // In a club, on row 25 over the key line: a conflict in this station's own folder, or a
    // replica too large to be read.
    void draw_club_note();
    // While the call prompt waits: the club's totals as the replicas stand, every few seconds.
    void watch_club();
    // Reads the state files (clock offset, club, band, start time) into the state, a start
    // time that was lost rebuilt from the band files; false when the set-up must ask for one.
    // What was damaged is told on row 25.
    bool read_contest_state();
    void set_start_note(const std::string& text);
    void show_start_note();
    void save_clock_offset();
    Stage title_block();
    Stage startup_questions();
    Stage load_band_file();
    Stage show_band_heading();
    Stage redraw_main_screen();
    void draw_title_block();
    // " Contact ", "  Zulu ", " Call Sign ", " Class/Sect " on row 10.
    void draw_column_heads();
    std::string band_mode_name() const;

    // ---- field editor
    void edit_field();
    void edit_call_field();
    void edit_call_prompt_field();  // the call-sign prompt's own, with the band guard
    // How long a wait loop may sleep before its running clock and rate display must change:
    // up to the clock's next whole second, when all of them are drawn.
    double ticks_to_next_change();

    // ---- call-sign prompt and command words
    Stage restart_call_prompt();
    Stage call_prompt();
    // Its steps: the prompt drawn and its keys armed, the wait for the call sign with the
    // club's watch, and the call sign or command word taken.
    void show_call_prompt();
    void wait_for_call_sign();
    Stage take_call_entry();
    void arm_main_keys();
    void border_back();  // the border in the background colour
    void draw_key_line();
    Stage quit_question();
    Stage wipe_command();
    void write_start_time();
    void forget_start_time();  // the station's last contact killed: no start time left
    Stage doc_command();
    Stage start_program(const std::string& name);

    // ---- duplicate check, class/section and recording
    Stage duplicate_check();
    Stage duplicate_display();
    // The duplicate display for a contact another station of the club logged.
    Stage club_duplicate_display(const ClubContact& c);
    Stage show_duplicate(int number, const ContactRecord& r, const std::string& station);
    Stage class_section_entry();
    Stage record_contact();
    void draw_last_contact_line();

    // ---- club name and band
    Stage club_name_screen();
    Stage band_mode_prompt();
    void show_band_choices();
    void draw_other_bands();
    void write_listing();
    // The band listing as last written; made afresh when it is missing or damaged.
    BandListing band_listing();
    // The frame of the club name screen and the band prompt.
    void draw_set_up_frame();
    // The band prompt on its own, for a band file that cannot be logged into.
    Stage ask_for_band();

    // ---- clock set
    Stage clock_set();
    bool edit_time_field();  // false when left with ESC
    Stage after_clock_set() const;

    // ---- printer
    void remove_busy_message(int width);
    void under_busy_message(int width, const std::function<void()>& print);
    void print_page_header();
    void print_work_sheet_line(int contact);
    void printer_test();
    void band_printer_check();
    void printer_toggle();
    // Sends one item to the printer, applying the error trap's printer rules where it fails.
    void printer_item(const std::function<void()>& item);
    // Where the main screen's running clock stands, it and the rate display run on while the
    // printer waits.
    bool main_screen_clock_stands() const;
    void draw_live_while_printing(bool keep_row_14 = false);
    std::function<double()> live_main_screen(bool keep_row_14 = false);

    // ---- writes the disk refuses
    // Runs `write`; when the disk refuses it (full, read-only, no permission), says so on
    // row 25 with what is `lost` and lets the operator try again (ENTER) or drop it (ESC,
    // false). Other failures go on to the error trap.
    bool write_or_ask(const std::string& lost, const std::function<void()>& write);
    // Row 25 says the contact the operator dropped, for a moment; keys typed meanwhile act
    // after it.
    void tell_contact_dropped(const std::string& call);

    // ---- error trap
    Stage error_trap(const Failure& f);
    void error_report(const Failure& f);
    void save_screen();
    // The printer stopped answering: switched off, and the screen brought back from the band
    // file (the contact being printed is already in it).
    Stage printer_timed_out();
    // Why the printer is switched off, on row 13 in the alert colours, when the system gave a
    // reason (a work-sheet file in a missing folder, a device without permission).
    bool tell_printer_off(const Failure& f);

    // ---- log review, search, correction, kill
    Stage search_log();
    Stage correct_contact(int p, const ContactRecord& rec);
    Stage review_log(bool ask_start);
    Stage kill_last_contact();
    void arm_edit_help();

    // ---- screen helpers
    TextScreen& scr() { return p_.screen; }
    void put(int row, int col, const std::string& text);  // locate (cursor hidden) and print
    void colors(int fg, int bg) { p_.screen.color(fg, bg); }
    void fg(int f) { p_.screen.color(f); }
    // Bright or normal text on the alert colour; reverse video in the monochrome build.
    void alert_bar(int text_fg);
    // The heading colour on the background.
    void heading_on_background();
    void set_region(ErrorRegion r) { state_.region = r; }
    [[noreturn]] void continue_at(Stage st) { throw ContinueAt{st}; }
    // Shows the running clock at row 11, column 5 until a key arrives; the key upper-cased.
    Key clock_wait();

    // ---- rate display
    void refresh_rate_display();
    // This band's contacts, the other bands' and the club's other stations'.
    int contacts_on_all_bands() const;

    // ---- the club name screen's steps
    enum class NameChoice { keep, change, abort };
    // Row 10's request: to enter a name, or to change the one there is.
    void show_club_name_request();
    // The name there is, shown with the question whether to keep it.
    NameChoice ask_to_keep_club_name();
    Stage leave_club_name_screen();
    // A new name typed and saved; false when ENTER on the empty field keeps the old one.
    bool enter_club_name();
    void clear_club_name_question();

    // ---- the radio
    // Asks the radio without waiting and shows its frequency and mode; at the call-sign
    // prompt, the band guard on row 25 while the radio is not on the band-mode logged.
    void show_radio();
    struct RadioView;
    RadioView radio_view(const RigReading& r) const;
    std::string band_guard_text(const RigReading& r) const;
    // The radio's band-mode, as the club's band files spell it, when it is not the one logged;
    // empty when it is, or cannot be told.
    std::string radio_band_offer();
    void show_radio_offer(const std::string& offer);

    Platform& p_;
    Variant v_;
    Console con_;
    Sounds sounds_{con_, v_};
    HelpScreens help_{p_.screen, con_, v_, sounds_};
    WorkSheet sheet_{p_.printer, [this](const std::function<void()>& item) { printer_item(item); }};
    LoggerState state_;
    BandLog log_{p_.dir};
    FolderLock lock_;
    std::unique_ptr<Club> club_;  // null for a single station
    bool club_watch_ = false;     // while the call field waits on the main screen
    double club_checked_ = -1;    // the timer when watch_club last looked
    double club_watch_interval_ = 0;
    std::string farewell_;
    std::string notice_;            // for row 25 once the title block is drawn again
    bool kill_requested_ = false;   // F6: asked once the main screen is drawn again
    bool listing_dropped_ = false;  // the band listing's rewrite was refused and dropped
    bool in_kill_question_ = false;
    bool at_call_field_ = false;  // the call-sign field waits: the band guard may show
    bool guard_shown_ = false;
};

// The logger's own lines of --help's environment (both builds).
inline constexpr const char* logger_environment_help =
    "  PAGER          the program that shows the operator's guide (default: more)\n"
    "  VT_MACHINE_ID  this laptop's identity in a club (default: /etc/machine-id)\n"
    "  VT_RIG         the radio, through Hamlib's rigctld: rigctld (on this machine,\n"
    "                 port 4532) or rigctld:HOST:PORT (default: none)\n"
    "  VT_RIG_AM      apart: AM is logged apart from SSB (default: AM is SSB)\n";

}  // namespace vt
