// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/real_machine.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "base/version.h"
#include "keyboard/terminal_keyboard.h"
#include "logfiles/folder_lock.h"
#include "platform/real_programs.h"
#include "platform/real_rig.h"
#include "platform/terminal_session.h"
#include "screen/terminal_display.h"
#include "speaker/audio_speaker.h"

namespace vt {
namespace {

// The display as the programs see it: after a stop and continue, the terminal is taken back
// before the screen is drawn.
class SessionDisplay : public Display {
  public:
    SessionDisplay(TerminalDisplay& d, TerminalSession& s) : d_(d), s_(s) {}
    void refresh(const TextScreen& screen) override {
        if (s_.take_continued()) d_.reclaim();
        d_.refresh(screen);
    }

  private:
    TerminalDisplay& d_;
    TerminalSession& s_;
};

// The keyboard as the programs see it: while the window is too small for the screen, keys
// stay unread until it is large enough again, so that nothing typed blind acts unseen.
// Thrown out of a wait once a signal asked the program to end: it ends as at END.
struct AskedToEnd {};

class SessionKeyboard : public Keyboard {
  public:
    SessionKeyboard(TerminalKeyboard& k, TerminalDisplay& d, Display& shown,
                    const TextScreen& screen, const TerminalSession& session)
        : k_(k), d_(d), shown_(shown), screen_(screen), session_(session) {}
    Key poll(int max_wait_ms) override {
        if (session_.ending_signal() != 0) throw AskedToEnd{};
        const Key k = wait_for_key(max_wait_ms);
        if (session_.ending_signal() != 0) throw AskedToEnd{};
        return k;
    }

  private:
    Key wait_for_key(int max_wait_ms) {
        using clock = std::chrono::steady_clock;
        const auto deadline = clock::now() + std::chrono::milliseconds(std::max(0, max_wait_ms));
        while (d_.too_small()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
            if (left.count() <= 0) return Key{};
            // A resize wakes the wait; the screen is drawn again before any key is read.
            if (k_.wait_for_wake(static_cast<int>(left.count()))) shown_.refresh(screen_);
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
        return k_.poll(static_cast<int>(std::max<long long>(0, left.count())));
    }

    TerminalKeyboard& k_;
    TerminalDisplay& d_;
    Display& shown_;
    const TextScreen& screen_;
    const TerminalSession& session_;
};

struct Outcome {
    int status = 0;
    std::string exec_path;
    std::string error;          // what ended the run, told after the terminal is given back
    std::string printer_error;  // the last page could not be handed over
};

// Everything of the real machine lives in here, so that all of it (the sound device, the
// printer, curses) is closed and the terminal given back before another program starts.
Outcome run_machine(const std::function<void(Platform&)>& program) {
    Outcome out;
    TerminalSession session(STDIN_FILENO, STDOUT_FILENO);
    std::unique_ptr<TerminalDisplay> display;
    try {
        display = std::make_unique<TerminalDisplay>();
    } catch (const std::exception& e) {
        out.status = 1;
        out.error = e.what();
        return out;
    }
    session.set_reset_bytes(display->reset_bytes());
    TerminalKeyboard keyboard(STDIN_FILENO, session.wake_fd());
    for (const auto& [sequence, code] : terminfo_key_sequences())
        keyboard.add_sequence(sequence, code);
    // Ctrl-L in any wait: the next refresh sends every cell, over whatever else was written.
    keyboard.on_repaint([&] { display->redraw_all(); });
    AudioSpeaker speaker(parse_sound_setting(std::getenv("VT_SOUND")), [&] { display->bell(); });
    SystemClock clock;
    std::unique_ptr<Printer> printer = make_printer_from_environment();
    ContestDir dir(".");
    // The guide's pager writes in the program's own screen, not over the shell's.
    RealPrograms programs([&] { display->lend(); }, [&] { display->resume(); });
    TextScreen screen;
    SessionDisplay shown(*display, session);
    SessionKeyboard keys(keyboard, *display, shown, screen, session);
    Platform platform{screen, shown, keys, speaker, clock, *printer, dir, programs};
    std::unique_ptr<Rig> rig = make_rig_from_environment(clock);
    platform.rig = rig.get();

    bool failed = false;
    try {
        program(platform);
    } catch (const EndProgram& end) {
        out.status = end.exit_status;
        out.exec_path = end.exec_path;
        out.error = end.message;
    } catch (const AskedToEnd&) {
        // The window closed or the system shuts down: what is held still goes out below.
    } catch (const std::exception& e) {
        failed = true;
        out.status = 70;
        out.error = e.what();
    } catch (...) {
        failed = true;
        out.status = 70;
        out.error = "unexpected error";
    }
    if (!failed) {
        try {
            printer->flush();
        } catch (const std::exception& e) {
            out.printer_error = e.what();
        }
    }
    if (!out.exec_path.empty()) clock.export_offset();
    display->end();
    session.restore();
    if (session.ending_signal() != 0) {
        // The session ends the program by the signal when it goes: say now what was lost.
        if (!out.printer_error.empty())
            std::fprintf(stderr, "%s: printer: %s\n", program_invocation_short_name,
                         out.printer_error.c_str());
        std::fflush(nullptr);
    }
    return out;
}

// What --help says of every screen program beside its own lines: the folder, the options, the
// environment they all read (the program's own variables come between) and the exit statuses.
constexpr const char* folder_and_options =
    "\n"
    "The contest folder is the current directory: start the program in it. Its files\n"
    "are the band files (NAME.BND) and the contest's state (*.DAT). It needs a\n"
    "terminal of at least 80 x 25, and a UTF-8 locale for the PC line drawing.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help\n"
    "      --version  show the version\n"
    "\n"
    "Environment:\n"
    "  VT_PRINTER     the printer: device:PATH, file:PATH, spool:COMMAND or none\n"
    "                 (default: the first writable /dev/usb/lp0-3 or /dev/lp0-3)\n"
    "  VT_SOUND       the sound: device, off or wav:PATH (default: device)\n";
constexpr const char* terminal_and_status =
    "  TERM           the type of this terminal; it must be able to move the cursor\n"
    "  LANG, LC_ALL   the locale: a UTF-8 one shows the PC line drawing\n"
    "\n"
    "Exit status: 0 ended; 1 it could not run or failed; 2 a wrong argument.\n";

}  // namespace

std::optional<int> answer_command_line(int argc, char** argv, std::string_view about,
                                       std::string_view environment) {
    const char* name = program_invocation_short_name;
    if (argc <= 1) return std::nullopt;
    // Every argument is looked at before any is answered, so a mistyped one never runs.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help" || arg == "--version") continue;
        std::fprintf(stderr, "%s: unknown argument '%s'\nTry '%s --help' for more information.\n",
                     name, argv[i], name);
        return 2;
    }
    if (std::string_view(argv[1]) == "--version") {
        std::printf("%s %s\n", name, version);
    } else {
        std::printf("Usage: %s [-h | --help | --version]\n%.*s%s%.*s%s", name,
                    static_cast<int>(about.size()), about.data(), folder_and_options,
                    static_cast<int>(environment.size()), environment.data(), terminal_and_status);
    }
    // A full disk or a closed pipe is not a success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", name,
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

int run_on_terminal(const std::function<void(Platform&)>& program) {
    const char* name = program_invocation_short_name;
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        std::fprintf(stderr,
                     "%s: needs a terminal: run it in a terminal window of at least 80 x 25, "
                     "with its input and output not redirected\n",
                     name);
        return 1;
    }
    // The operator's locale for the glyphs; numbers and sorting stay as the files expect them.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_COLLATE, "C");
    adopt_inherited_folder_lock();
    Outcome out = run_machine(program);
    // What the program said last: a failure on standard error, a normal end's word on
    // standard output.
    if (!out.error.empty())
        std::fprintf(out.status == 0 ? stdout : stderr, "%s: %s\n", name, out.error.c_str());
    if (!out.printer_error.empty())
        std::fprintf(stderr, "%s: printer: %s\n", name, out.printer_error.c_str());
    if (out.exec_path.empty()) return out.status;
    std::fflush(nullptr);
    std::string argv0 = std::filesystem::path(out.exec_path).filename().string();
    char* argv[] = {argv0.data(), nullptr};
    // The contest folder stays locked through the hand-over: no other logger slips in.
    pass_folder_lock_on_exec();
    ::execv(out.exec_path.c_str(), argv);
    std::fprintf(stderr, "%s: cannot start %s: %s\n", name, out.exec_path.c_str(),
                 std::strerror(errno));
    return 1;
}

}  // namespace vt
