// SPDX-License-Identifier: GPL-3.0-or-later
// A write the disk refuses (full, read-only, no permission, failing) is not a program error:
// the operator is told plainly on row 25, frees space or fixes the folder, and tries again.
// So is a file of the folder that something else has taken the place of.
#include <array>
#include <cerrno>
#include <utility>

#include "base/format.h"
#include "logger/logger.h"
#include "logger/screen_text.h"

namespace vt {

// What went wrong, and what the operator can do about it.
static std::pair<std::string, std::string> reason_and_hint(const Failure& f) {
    if (f.code == failure::bad_file_name || f.sys_errno == EISDIR)
        return {"File replaced: ", "Put the file back"};
    switch (f.sys_errno) {
        case ENOSPC:
        case EDQUOT:
            return {"Disk full: ", "Free some space"};
        case EROFS:
            return {"Read-only disk: ", "Make it writable"};
        case EACCES:
        case EPERM:
            return {"No permission: ", "Fix its rights"};
        default:
            return {"Disk error: ", "Check the disk"};
    }
}

std::string storage_trouble_text(const Failure& f, const std::string& lost) {
    const auto [why, hint] = reason_and_hint(f);
    // The longest form that fits one row; the hint goes last.
    std::string text = why + lost + ". " + hint + ", then ENTER to retry, ESC to drop";
    if (text.size() > 80) text = why + lost + ". " + hint + ", ENTER retries, ESC drops";
    if (text.size() > 80) text = why + lost + ". ENTER retries, ESC drops";
    return fit(text, 80);
}

static bool is_storage_failure(const Failure& f) {
    // A file of the folder put out of reach while logging (a link out of the folder, a folder
    // or a pipe in its place) is the operator's to put back, as a full disk is to clear.
    if (f.code == failure::bad_file_name) return true;
    return f.sys_errno != 0 && f.sys_errno != ENOENT &&
           (f.code == failure::disk_full || f.code == failure::permission_denied ||
            f.code == failure::device_io_error);
}

namespace {

// The whole screen as it stands, to be put back after a help screen over it.
struct ScreenCopy {
    explicit ScreenCopy(const TextScreen& s)
        : top(s.window_top()),
          bottom(s.window_bottom()),
          fg(s.foreground()),
          bg(s.background()),
          row(s.cursor_row()),
          col(s.cursor_col()),
          hidden(s.cursor_hidden()) {
        for (int r = 1; r <= TextScreen::rows; ++r)
            for (int c = 1; c <= TextScreen::cols; ++c)
                cells[(r - 1) * TextScreen::cols + (c - 1)] = s.cell(r, c);
    }
    // Rows `from` to `to` as they were, and the window, colours and cursor.
    void put_back(TextScreen& s, int from = 1, int to = TextScreen::rows) const {
        s.set_window(1, 25);
        for (int r = from; r <= to; ++r)
            for (int c = 1; c <= TextScreen::cols; ++c) {
                const Cell& was = cells[(r - 1) * TextScreen::cols + (c - 1)];
                s.color(was.fg, was.bg);
                put_text(s, r, c, std::string(1, static_cast<char>(was.ch)));
            }
        s.set_window(top, bottom);
        s.color(fg, bg);
        s.locate(row, col, hidden);
    }
    std::array<Cell, size_t{TextScreen::rows} * TextScreen::cols> cells{};
    int top, bottom, fg, bg, row, col;
    bool hidden;
};

}  // namespace

void HelpScreens::show_storage_help() {
    TextScreen& s = s_;
    colors(v_.normal, v_.background);
    sounds_.sweep_up();
    open_help_window(15, v_.frame);
    fg(v_.note);
    put(16, 26, "Disk trouble Help information");
    fg(v_.bright);
    put(18, 5, "What row 25 names is NOT on the disk: the system refused to write it.");
    put(19, 5, "Free some space, or mend what it says, then press <ENTER> to write it");
    put(20, 5, "again.  <ESC> drops it for good.  No other key acts until one of the");
    put(21, 5, "two is pressed, so nothing is lost by a key pressed in a hurry.");
    fg(v_.alert);
    put(24, 27, "Press any key to exit Help");
    wait_any_key();
    s.set_window(8, 24);
    sounds_.sweep_down();
}

bool Logger::write_or_ask(const std::string& lost, const std::function<void()>& write) {
    for (;;) {
        try {
            write();
            return true;
        } catch (const Failure& f) {
            if (!is_storage_failure(f)) throw;
            TextScreen& s = scr();
            // Row 25 comes back as it was once the question is answered.
            const ScreenCopy before(s);
            auto show_question = [&] {
                s.set_window(1, 25);
                alert_bar(v_.bright);
                put(25, 1, storage_trouble_text(f, lost));
                s.set_window(before.top, before.bottom);
                s.color(before.fg, before.bg);
            };
            // Only ENTER and ESC answer: a function key must not leave the write behind
            // without a word. F1 shows what to do and comes back here; any other key is
            // refused. The keys armed before act again once it is answered.
            struct Disarmed {
                Console& con;
                Console::Handlers armed;
                ~Disarmed() { con.exchange_handlers(std::move(armed)); }
            } disarmed{con_, con_.exchange_handlers({})};
            show_question();
            sounds_.two_tone();
            // Freeing space can take minutes: on the main screen the clock and the rate display
            // run on meanwhile, as in a wait on the printer, so that the logger is not taken for
            // hung. Row 13 (the contact, or the kill's call) stays as it is.
            const std::function<double()> live = live_main_screen();
            Key k;
            for (;;) {
                k = con_.wait_key(live);
                if (k.code == Key::enter || k.code == Key::escape) break;
                if (k.function_number() == 1) {
                    const ScreenCopy question(s);
                    help_.show_storage_help();
                    question.put_back(s);
                    continue;
                }
                sounds_.refusal_buzz();
            }
            before.put_back(s, 25, 25);
            if (k.code == Key::escape) return false;
        }
    }
}

}  // namespace vt
