// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal_session.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "base/fd_io.h"

namespace vt {
namespace {

constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                  SIGBUS,  SIGFPE, SIGILL, SIGABRT, SIGALRM};
// Asked to end from outside (the window closed, a shutdown): the program ends at its next wait,
// as at END, so that what it holds (the printer's page begun) is handed on. A second one, or
// an end that does not come within `soft_end_seconds`, ends it at once.
constexpr int soft_ending_signals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr unsigned soft_end_seconds = 45;  // longer than a printer's time-out
constexpr int wake_signals[] = {SIGWINCH, SIGCONT};
constexpr int max_signal = 65;

// A signal handler can reach only what lies in static storage; this is the one piece of
// process-wide state, and it is filled before any handler is installed.
struct SignalState {
    int in_fd = 0, out_fd = 1;
    termios saved{};
    bool have_saved = false;
    char reset[256] = {};
    size_t reset_len = 0;
    int wake_read = -1, wake_write = -1;
    volatile sig_atomic_t continued = 0;
    volatile sig_atomic_t ending = 0;  // the signal that asked the program to end
    struct sigaction old[max_signal] = {};
    bool installed = false;
    bool active = false;
};
SignalState state;
alignas(16) char alt_stack[64 * 1024];

void give_back_terminal() {
    write_all(state.out_fd, std::string_view(state.reset, state.reset_len));
    if (state.have_saved) ::tcsetattr(state.in_fd, TCSANOW, &state.saved);
}

void on_ending_signal(int sig) {
    // CAN first: it breaks off an escape sequence that was half written when the signal came.
    static const char cancel = 0x18;
    write_all(state.out_fd, std::string_view(&cancel, 1));
    give_back_terminal();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    // Blocked while this handler runs: delivered with the default action when it returns.
    ::raise(sig);
}

// Stopped from outside (kill -TSTP): the terminal is the shell's while stopped; the continue
// that follows tells the display to take it back.
void on_stop_signal(int) {
    int saved_errno = errno;
    give_back_terminal();
    ::raise(SIGSTOP);
    errno = saved_errno;
}

void on_soft_ending_signal(int sig) {
    if (state.ending != 0) {
        on_ending_signal(sig);
        return;
    }
    const int saved_errno = errno;
    state.ending = sig;
    ::alarm(soft_end_seconds);
    char b = static_cast<char>(sig);
    if (state.wake_write >= 0) {
        ssize_t ignored = ::write(state.wake_write, &b, 1);
        (void)ignored;
    }
    errno = saved_errno;
}

void on_wake_signal(int sig) {
    int saved_errno = errno;
    if (sig == SIGCONT) state.continued = 1;
    char b = static_cast<char>(sig);
    if (state.wake_write >= 0) {
        ssize_t ignored = ::write(state.wake_write, &b, 1);
        (void)ignored;
    }
    errno = saved_errno;
}

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    ::sigaction(sig, &sa, &state.old[sig]);
}

}  // namespace

TerminalSession::TerminalSession(int in_fd, int out_fd) {
    if (state.active) throw std::logic_error("one terminal session at a time");
    state = {};
    state.in_fd = in_fd;
    state.out_fd = out_fd;
    state.have_saved = ::tcgetattr(in_fd, &state.saved) == 0;
    int p[2];
    if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) == 0) {
        state.wake_read = p[0];
        state.wake_write = p[1];
    }
    stack_t ss{};
    ss.ss_sp = alt_stack;
    ss.ss_size = sizeof alt_stack;
    ::sigaltstack(&ss, nullptr);  // a crash from a stack overflow still gets its handler
    for (int sig : ending_signals) {
        const bool soft = std::find(std::begin(soft_ending_signals), std::end(soft_ending_signals),
                                    sig) != std::end(soft_ending_signals);
        install(sig, soft ? on_soft_ending_signal : on_ending_signal, SA_ONSTACK);
    }
    for (int sig : wake_signals) install(sig, on_wake_signal, SA_RESTART);
    install(SIGTSTP, on_stop_signal, SA_RESTART);
    state.installed = true;
    state.active = true;
}

TerminalSession::~TerminalSession() {
    restore();
    release_signals();
    if (state.wake_read >= 0) ::close(state.wake_read);
    if (state.wake_write >= 0) ::close(state.wake_write);
    state.wake_read = state.wake_write = -1;
    state.active = false;
    if (const int sig = state.ending) {
        // Ended in good order as the signal asked: now it takes its course, as it always did.
        ::alarm(0);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
        ::raise(sig);
    }
}

void TerminalSession::set_reset_bytes(std::string_view bytes) {
    // Filled while the handlers may already run: clear the length first, then the bytes.
    state.reset_len = 0;
    size_t n = std::min(bytes.size(), sizeof state.reset - 1);
    std::memcpy(state.reset, bytes.data(), n);
    state.reset_len = n;
}

void TerminalSession::restore() {
    give_back_terminal();
    state.reset_len = 0;  // said once; the settings may be put back again
}

void TerminalSession::release_signals() {
    if (!state.installed) return;
    for (int sig : ending_signals) ::sigaction(sig, &state.old[sig], nullptr);
    for (int sig : wake_signals) ::sigaction(sig, &state.old[sig], nullptr);
    ::sigaction(SIGTSTP, &state.old[SIGTSTP], nullptr);
    state.installed = false;
}

int TerminalSession::wake_fd() const {
    return state.wake_read;
}

int TerminalSession::ending_signal() const {
    return state.ending;
}

bool TerminalSession::take_continued() {
    if (!state.continued) return false;
    state.continued = 0;
    return true;
}

}  // namespace vt
