// SPDX-License-Identifier: GPL-3.0-or-later
// The help screens: a framed text in the lower part of the screen (the detailed help over the
// whole working area), shown until any key. Each closes in its own way, so that the screen it
// was reached from can carry on; the callers that redraw the main screen afterwards do so
// themselves.
#include "logger/help_screens.h"

#include "logger/screen_text.h"
#include "screen/frames.h"

namespace vt {

// One text of a help screen. A colour "on background" also sets the background; a foreground
// only leaves the background as the clear made it.
struct HelpScreens::HelpText {
    int row, col;
    int fg;
    bool fg_only;
    bool line_end;
    const char* text;
};

void HelpScreens::write_help_texts(const std::vector<HelpText>& texts) {
    for (const HelpText& t : texts) {
        if (t.fg_only)
            fg(t.fg);
        else
            colors(t.fg, v_.background);
        put(t.row, t.col, t.text);
        if (t.line_end) s_.line_end();
    }
}

// How every help screen opens: its window cleared, the help frame drawn.
void HelpScreens::open_help_window(int top, int frame_fg) {
    TextScreen& s = s_;
    s.set_window(top, 24);
    s.clear_window();
    fg(frame_fg);
    draw_help_frame(s);
}

// The usual opening: normal colour on the background, then the rising tones.
void HelpScreens::open_help_normally() {
    colors(v_.normal, v_.background);
    sounds_.sweep_up();
}

void HelpScreens::put(int row, int col, const std::string& text) {
    put_text(s_, row, col, text);
}

// Any key closes a help screen; the key itself is dropped.
void HelpScreens::wait_any_key() {
    con_.wait_key();
}

void HelpScreens::show_call_sign_help() {
    open_help_normally();
    open_help_window(15, v_.frame);
    write_help_texts({
        {16, 23, v_.note, false, true, "Call Sign entry Help information"},
        {18, 5, v_.bright, false, true,
         "Call signs are all converted to uppercase.  The only restriction is the"},
        {19, 5, v_.bright, false, true,
         "use of Portable or Mobile extenders such as QQ7XY/P etc. Since the dupe"},
        {20, 5, v_.bright, false, true,
         "checking relies on exact matches, and since signing portable and mobile"},
        {21, 5, v_.bright, false, true,
         "during Vantrel is sporatic at best, we do not support (callsign/P) etc."},
        {23, 15, v_.note, false, false, ">> Use <HELP> as call sign for more information. <<"},
        {24, 27, v_.alert, false, false, "Press any key to exit Help"},
    });
    wait_any_key();
    // The monochrome build leaves the help standing while the tones fall; the main screen
    // redraw clears it.
    if (!v_.mono) s_.clear_window();
    s_.set_window(8, 24);
    sounds_.sweep_down();
}

void HelpScreens::show_class_help() {
    open_help_normally();
    open_help_window(15, v_.frame);
    write_help_texts({
        {16, 25, v_.note, false, true, "Class-Section HELP information"},
        {18, 10, v_.normal, false, true,
         "Entry must have CLASS first I:E [5A] etc.  A hyphen is always"},
        {19, 10, v_.normal, false, true,
         "added automaticaly between the Class and Section while being "},
        {20, 10, v_.normal, false, true,
         "typed.  For CRRL log checks, please try and use the Section "},
        {21, 10, v_.normal, false, true, "ID list supplied by your Field Day co-ordinator."},
        {23, 27, v_.normal, false, false, "Press any key to exit Help"},
    });
    wait_any_key();
    sounds_.sweep_down();
    // Row 15 keeps the frame's top edge: the entry goes on above it.
    s_.set_window(16, 24);
    s_.clear_window();
    s_.set_window(8, 24);
}

void HelpScreens::show_band_help() {
    // The colours stay as the club name screen left them.
    sounds_.sweep_up();
    s_.set_window(15, 24);
    s_.clear_window();
    s_.show_cursor(false);
    fg(v_.frame);
    draw_help_frame(s_);
    std::vector<HelpText> texts = {
        {16, 25, 14, true, true, "BAND Change Help information"},
        {18, 6, v_.bright, true, true,
         "You can change Bands at will during the Contest without loosing"},
        {19, 6, v_.bright, true, true,
         "any data already logged.  You are first prompted to accept or change"},
        {20, 6, v_.bright, true, true,
         "the Club name.  <ENTER> will keep existing name.  After the name you"},
        {21, 6, v_.bright, true, true,
         "will be asked for the Band and Mode.  This must follow the following"},
    };
    if (v_.mono) {
        texts.push_back({22, 6, v_.bright, true, false,
                         "format. <xx-mode> where xx is the band and <mode> is the mode."});
        texts.push_back(
            {23, 6, v_.bright, true, false,
             "IE 40-SSB.  Note: The hyphen between band - mode is added automaticaly."});
    } else {
        texts.push_back(
            {22, 6, v_.bright, true, false,
             "format. <xx-mode> where xx is the band and <mode> is the mode. IE 40-SSB"});
    }
    texts.push_back({24, 25, v_.note, true, false, "Press any key to exit Help"});
    write_help_texts(texts);
    wait_any_key();
    s_.clear_window();
    sounds_.sweep_down();
    s_.set_window(9, 24);
}

void HelpScreens::show_clock_help() {
    open_help_normally();
    s_.set_window(14, 24);
    s_.clear_window();
    fg(v_.normal);
    draw_help_frame(s_);
    write_help_texts({
        {16, 27, v_.note, false, true, "Clock Set HELP Menu"},
        {18, 10, v_.normal, false, true,
         "This program requires exclusive use of 24 hour time format such as"},
        {19, 10, v_.normal, false, true,
         "15:00 for 3:00 pm etc. The time screen will display HH:MM:SS where"},
    });
    heading_on_background();
    put(20, 10, "HH=Hours, MM=Minutes, and SS= Seconds. ");
    write_help_texts({
        {20, 49, v_.normal, false, true, "There is no need to enter"},
        {21, 10, v_.normal, false, true,
         "the : separators.  The time entered is not actually set until you"},
        {22, 10, v_.normal, false, true,
         "press <ENTER>.  NOTE: <ESC> will abort time entry if time is OK."},
        {24, 25, v_.normal, false, false, "Press any key to exit Help"},
    });
    wait_any_key();
    s_.clear_window();
    sounds_.sweep_down();
    // The clock set goes on in the rows its own screen uses.
    s_.set_window(8, 16);
}

void HelpScreens::show_edit_help() {
    open_help_normally();
    open_help_window(15, v_.frame);
    const int text = v_.edit_help_text;
    write_help_texts({
        {17, 30, v_.note, true, true, "EDIT Help screen"},
        {19, 7, text, true, true,
         "To locate a CallSign for edit, simply preceed the search key with"},
        {20, 7, text, true, true,
         "a  <* >.  Example  <* VE4> will return every match that contains"},
        {21, 7, text, true, true,
         "your search key of VE4.  If the displayed match is your choice, "},
        {22, 7, text, true, true,
         "press <Y> to enter the edit mode.  A <N> or <ENTER> will continue"},
        {23, 7, text, true, true,
         "looking for the next VE4 match etc.  F1 during this will return Help."},
        {24, 27, v_.note, true, false, "Press any key to exit Help"},
    });
    wait_any_key();
    if (v_.mono)
        s_.clear_window_and_key_line();
    else
        s_.clear_window();
    sounds_.sweep_down();
    s_.set_window(8, 24);
}

void HelpScreens::show_log_help() {
    open_help_normally();
    open_help_window(15, v_.frame);
    write_help_texts({
        {16, 30, v_.note, false, true, "LOG Help screen"},
        {18, 5, v_.bright, false, true,
         "You can view any portion of the Log during the Contest. To view the"},
        {19, 5, v_.bright, false, true,
         "log type LOG as a CallSign.  When prompted for starting point you can"},
        {20, 5, v_.bright, false, true,
         "enter a starting point which will then display in pages of 10 all the"},
        {21, 5, v_.bright, false, true,
         "contacts from the most recent contact down to the first station worked."},
        {22, 5, v_.bright, false, true, "The <ESC> key will abort the display listing."},
        {24, 27, v_.note, false, false, "Press any key to exit Help"},
    });
    wait_any_key();
    s_.clear_window();
    s_.set_window(8, 24);
    // In the colours the closing prompt left: the review goes on inside this frame.
    draw_review_frame(s_);
    sounds_.sweep_down();
}

void HelpScreens::show_detailed_help() {
    static const char* const lines[] = {
        "      F1 KEY at ANY Input request will return relivant HELP for the entry.",
        "      F2  Displays Page One of LOG.  Any key will continue.  ESC to abort.",
        "      F3  Allows you to change any operating Band/s during the VT contest.",
        "      F4  Allows operator to enter the TIME Change Module to update clock.",
        "      F5  Toggle sound effects ON / OFF. Bottom line shows current status.",
        "      F6  Will KILL the last contact entered.   Confirmation  is required.",
        "      F7  Toggle the printer output ON/OFF.  Line 25 shows current status.",
        "      <LOG>  As Call allows user to start Log review at any contact point.",
        "      <END>  As the Call Sign Quits this program and allows a exit to DOS. ",
        "      <SORTVT> As the Call Sign will run the Logging Sort  / Print module.",
        "      <EDIT>  As Call returns Help on using Wildcard Search / Edit module.",
        "      <*==>   As Call where === is search Key locating occurances of <==>.",
    };
    TextScreen& s = s_;
    open_help_normally();
    s.set_window(8, 24);
    s.clear_window();
    fg(v_.frame);
    draw_review_frame(s);
    s.locate(9, 18);
    s.line_end();
    s.line_end();
    // One flow: each text is longer than what is left of the row, so each starts a row of its
    // own, its leading blanks over the frame's left bar.
    colors(v_.bright, v_.background);
    for (const char* line : lines) s.print(line);
    if (v_.mono) {
        fg(v_.frame);
        draw_review_frame(s);
        fg(14);
        put(24, 30, " Press any key to Exit ");
        put(9, 30, " M O R E    H E L P ");
        s.line_end();
    } else {
        fg(14);
        s.print("                           Press any key to exit Help");
        fg(v_.frame);
        draw_review_frame(s);
        fg(14);
        put(9, 28, "Detailed HELP Information");
        s.line_end();
    }
    wait_any_key();
    s.clear_window();
    sounds_.sweep_down();
    s.set_window(8, 24);
}

void HelpScreens::show_error_help(bool log_written, bool screen_written) {
    // The program ends after this screen: a function key must not lead back into it.
    con_.disarm_all();
    sounds_.sweep_up();
    open_help_window(15, v_.frame);
    // The middle of the text says which of the two files are really on the disk.
    std::vector<const char*> middle;
    if (log_written && screen_written) {
        middle = {"You have experienced an error of interest to the author.  There will",
                  "now be two new files on your disk.  ERR-LOG.DAT and ER-SCREN.DAT.  These",
                  "files contain an image of the screen when the ereror occured as well as",
                  "other error related information that will help me rectify the problem. ",
                  "I would appreciate a disk containing these two files.  A no cost upgrade"};
    } else if (log_written) {
        middle = {"You have experienced an error of interest to the author.  Only one of",
                  "the two files is on your disk:  ERR-LOG.DAT.  ER-SCREN.DAT could not be",
                  "written (see above).  ERR-LOG.DAT holds the error, its time and date",
                  "and the file that failed: it will help me rectify the problem.",
                  "I would appreciate a disk containing this file.  A no cost upgrade"};
    } else if (screen_written) {
        middle = {"You have experienced an error of interest to the author.  Only one of",
                  "the two files is on your disk:  ER-SCREN.DAT.  ERR-LOG.DAT could not be",
                  "written (see above).  ER-SCREN.DAT holds an image of the screen when the",
                  "error occurred: it will help me rectify the problem.",
                  "I would appreciate a disk containing this file.  A no cost upgrade"};
    } else {
        middle = {"You have experienced an error of interest to the author.  Neither",
                  "ERR-LOG.DAT nor ER-SCREN.DAT could be written (see above): your disk",
                  "holds no report.  Please note the error number on the bottom line and",
                  "the lines above this box: they will help me rectify the problem.",
                  "I would appreciate a note of them.  A no cost upgrade"};
    }
    std::vector<HelpText> texts = {{16, 30, v_.note, false, true, "PROGRAM ERROR Help"}};
    for (size_t i = 0; i < middle.size(); ++i)
        texts.push_back({17 + static_cast<int>(i), 5, v_.bright, false, true, middle[i]});
    texts.push_back({22, 5, v_.bright, false, true,
                     "will be forwarded for your assistance.     THANK YOU.  QQ9ZZ"});
    texts.push_back({24, 25, v_.note, false, false, "Press any key to END program"});
    write_help_texts(texts);
    wait_any_key();
    s_.clear_window();
    sounds_.sweep_down();
}

}  // namespace vt
