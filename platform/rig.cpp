// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rig.h"

#include <array>
#include <vector>

namespace vt {
namespace {

// Asks a radio for its frequency and mode over a RigLink, as a state machine that moves only when
// read() is called. Each read() steps through closed, connecting, connected and asked as far as
// the link allows, then returns the latest reading_. Bytes gather in answer_ until parse_answer
// can judge them: an answer or a report leads back to connected for the next question, while
// garbage, a broken link or a missed deadline goes through fail(), which closes the link and
// delays the next try.
enum class Parsed { incomplete, ok, silent, garbage };

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "RPRT -5": the daemon is there but the radio did not answer it.
bool is_report(std::string_view line) {
    return line.substr(0, 5) == "RPRT ";
}

// A frequency in Hz: digits, maybe a fraction; below 10^12 Hz.
bool parse_hz(std::string_view line, long long& hz) {
    const size_t point = line.find('.');
    std::string_view whole = line.substr(0, point);
    // Twelve digits at most also keep the sum below well inside a long long. A fraction is checked
    // but dropped: "14074000.5" gives 14074000.
    if (whole.empty() || whole.size() > 12) return false;
    for (char c : whole)
        if (!is_digit(c)) return false;
    if (point != std::string_view::npos)
        for (char c : line.substr(point + 1))
            if (!is_digit(c)) return false;
    hz = 0;
    for (char c : whole) hz = hz * 10 + (c - '0');
    return true;
}

bool parse_mode(std::string_view line, std::string& mode) {
    if (line.empty() || line.size() > 16) return false;
    for (char c : line) {
        const bool word =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '-' || c == '_';
        if (!word) return false;
    }
    // Up to 16 characters are accepted but only the first 8 kept, in capitals: "usb" becomes
    // "USB".
    mode = std::string(line.substr(0, 8));
    for (char& c : mode)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return true;
}

// Only the form is checked, a leading minus allowed; the value is not kept.
bool parse_passband(std::string_view line) {
    if (!line.empty() && line.front() == '-') line.remove_prefix(1);
    if (line.empty() || line.size() > 12) return false;
    for (char c : line)
        if (!is_digit(c)) return false;
    return true;
}

// The answer to "f\nm\n": the frequency (or a report), then the mode and the passband (or a
// report), each on a line of its own.
Parsed parse_answer(const std::string& answer, RigReading& r) {
    std::vector<std::string_view> lines;
    std::string_view rest = answer;
    for (size_t nl; (nl = rest.find('\n')) != std::string_view::npos;) {
        std::string_view line = rest.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        rest.remove_prefix(nl + 1);
    }
    // What is left has no line end yet. Checking its length too refuses an endless line without
    // waiting for its end.
    if (rest.size() > RigctldRig::longest_line) return Parsed::garbage;
    for (auto l : lines)
        if (l.size() > RigctldRig::longest_line) return Parsed::garbage;
    if (lines.empty()) return Parsed::incomplete;
    bool silent = is_report(lines[0]);
    long long hz = 0;
    if (!silent && !parse_hz(lines[0], hz)) return Parsed::garbage;
    // Two commands were sent, so a report in the first line still has a second answer behind it.
    // Stopping early would leave that answer to be read as the reply to the next question.
    if (lines.size() < 2) return Parsed::incomplete;
    size_t used = 2;
    std::string mode;
    // A report takes the place of both mode and passband, so "14074000\nRPRT -5\n" is complete
    // with 2 lines, while "14074000\nUSB\n2400\n" needs 3.
    if (is_report(lines[1])) {
        silent = true;
    } else {
        if (!parse_mode(lines[1], mode)) return Parsed::garbage;
        if (lines.size() < 3) return Parsed::incomplete;
        if (!parse_passband(lines[2])) return Parsed::garbage;
        used = 3;
    }
    // Nothing was asked that more could answer.
    if (lines.size() > used || !rest.empty()) return Parsed::garbage;
    if (silent) return Parsed::silent;
    // The only write to r: with any other outcome the caller's reading stays as it was.
    r = RigReading{true, true, hz, mode};
    return Parsed::ok;
}

}  // namespace

RigctldRig::RigctldRig(RigLink& link, Clock& clock, bool am_apart, Timing t)
    : link_(link), clock_(clock), am_apart_(am_apart), t_(t) {}

RigctldRig::~RigctldRig() {
    if (phase_ != Phase::closed) link_.close();
}

RigReading RigctldRig::read() {
    // One time serves all steps of this call. From closed, an instant link takes three steps
    // (connect, send, receive), and the fourth finds the next question not yet due.
    const double now = clock_.steady_seconds();
    // A few steps at most: connected, asked, answered.
    for (int i = 0; i < 4 && step(now); ++i) {
    }
    return reading_;
}

void RigctldRig::fail(double now) {
    link_.close();
    phase_ = Phase::closed;
    // The frequency and mode of the last good answer stay in reading_; only the flags change.
    reading_.told = true;
    reading_.answering = false;
    answer_.clear();
    retry_at_ = now + t_.retry_after;
}

// True when another step may get further at once, false when the caller should come back later.
bool RigctldRig::step(double now) {
    switch (phase_) {
        case Phase::closed: {
            if (now < retry_at_) return false;
            // Set once for the whole attempt, so a name lookup and all addresses tried share this
            // time.
            deadline_ = now + t_.connect_within;
            phase_ = Phase::connecting;
            [[fallthrough]];
        }
        case Phase::connecting: {
            const RigLink::Step s = link_.connect();
            if (s == RigLink::Step::failed || (s == RigLink::Step::waiting && now > deadline_)) {
                fail(now);
                return false;
            }
            if (s == RigLink::Step::waiting) return false;
            phase_ = Phase::connected;
            // The first question on a new connection is due at once, whatever ask_at_ was left
            // from an earlier one.
            ask_at_ = now;
            return true;
        }
        case Phase::connected: {
            if (now < ask_at_) return false;
            if (link_.send("f\nm\n") != RigLink::Step::done) {
                fail(now);
                return false;
            }
            answer_.clear();
            phase_ = Phase::asked;
            deadline_ = now + t_.answer_within;
            // Counted from the question, not the answer: after a slow answer the next question may
            // be due immediately.
            ask_at_ = now + t_.ask_every;
            return true;
        }
        case Phase::asked:
            take_answer(now);
            return phase_ == Phase::connected;
    }
    return false;
}

void RigctldRig::take_answer(double now) {
    std::array<char, 256> buf{};
    for (;;) {
        const long n = link_.receive(buf.data(), static_cast<long>(buf.size()));
        if (n < 0) return fail(now);
        if (n == 0) break;
        answer_.append(buf.data(), static_cast<size_t>(n));
        // Longer than any answer: not the protocol.
        if (answer_.size() > 4 * longest_line) return fail(now);
    }
    switch (parse_answer(answer_, reading_)) {
        case Parsed::ok:
            phase_ = Phase::connected;
            return;
        // The daemon still talks and the answer was complete, so the link stays open and the
        // question is repeated at ask_at_.
        case Parsed::silent:
            reading_.told = true;
            reading_.answering = false;
            phase_ = Phase::connected;
            return;
        case Parsed::garbage:
            // After garbage there is no telling where the next answer starts; a new connection
            // begins with a clean stream.
            return fail(now);
        case Parsed::incomplete:
            // The part received stays in answer_ and is parsed again from its start at the next
            // read().
            if (now > deadline_) fail(now);
            return;
    }
}

}  // namespace vt
