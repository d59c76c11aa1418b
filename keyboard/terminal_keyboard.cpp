// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vt {

TerminalKeyboard::TerminalKeyboard(int fd, int wake_fd, std::chrono::milliseconds esc_delay)
    : fd_(fd), wake_fd_(wake_fd), esc_delay_(esc_delay) {}

constexpr int repaint_key = 12;  // Ctrl-L

static int ceil_ms(std::chrono::steady_clock::duration d) {
    if (d <= d.zero()) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
    return static_cast<int>(std::min<long long>(ms, 60'000));
}

bool TerminalKeyboard::wait_and_read(int timeout_ms) {
    pollfd fds[3] = {
        {closed_ ? -1 : fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}, {also_fd_, also_events_, 0}};
    int n = ::poll(fds, 3, timeout_ms);
    if (n <= 0) return true;  // time is up, or a signal: the caller looks at the clock again
    // Ready, or in error (a pipe whose reader left): its owner finds out which.
    if (fds[2].revents != 0) return false;
    if (fds[1].revents & POLLIN) {
        char drain[64];
        while (::read(wake_fd_, drain, sizeof drain) == static_cast<ssize_t>(sizeof drain)) {
        }
        return false;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
        char buf[256];
        ssize_t got = (fds[0].revents & POLLNVAL) ? -1 : ::read(fd_, buf, sizeof buf);
        if (got > 0) {
            decoder_.feed(std::string_view(buf, static_cast<size_t>(got)));
            last_byte_ = Clock::now();
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            // Hung up: from now on the waits sleep rather than spin on a dead descriptor.
            closed_ = true;
        }
    }
    return true;
}

bool TerminalKeyboard::key_waiting() {
    if (decoder_.partial()) return true;
    if (closed_) return false;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

bool TerminalKeyboard::wait_for_wake(int max_wait_ms) {
    pollfd fd = {wake_fd_, POLLIN, 0};
    if (::poll(&fd, 1, std::max(0, max_wait_ms)) <= 0 || !(fd.revents & POLLIN)) return false;
    char drain[64];
    while (::read(wake_fd_, drain, sizeof drain) == static_cast<ssize_t>(sizeof drain)) {
    }
    return true;
}

Key TerminalKeyboard::poll_or_ready(int max_wait_ms, int fd, short events) {
    struct Also {
        int& fd;
        ~Also() { fd = -1; }
    } also{also_fd_};
    also_fd_ = fd;
    also_events_ = events;
    return poll(max_wait_ms);
}

Key TerminalKeyboard::poll(int max_wait_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, max_wait_ms));
    for (bool first = true;; first = false) {
        if (auto k = decoder_.next()) {
            if (k->code != repaint_key) return *k;
            if (repaint_) repaint_();
            return Key{};
        }
        auto now = Clock::now();
        auto held_until = last_byte_ + esc_delay_;
        if (decoder_.partial() && now >= held_until) {
            if (auto k = decoder_.next(true)) return *k;
        }
        if (!first && now >= deadline) return Key{};
        auto until = decoder_.partial() ? std::min(deadline, held_until) : deadline;
        if (!wait_and_read(ceil_ms(until - now))) return Key{};
    }
}

}  // namespace vt
