// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/fake_machine.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/failure.h"
#include "base/timebase.h"
#include "logfiles/log_files.h"

namespace vt::test {

double FakeClock::shown() const {
    // fmod keeps the sign, so a clock set back past midnight comes out negative and gains a day:
    // -1800 shows as 23:30.
    double t = std::fmod(now_ + static_cast<double>(offset_), seconds_per_day);
    return t < 0 ? t + seconds_per_day : t;
}

double FakeClock::timer() {
    return to_ticks_resolution(shown());
}

std::string FakeClock::time_text() {
    return clock_text(static_cast<int>(std::floor(shown())));
}

void FakeClock::set_time(std::string_view text) {
    auto s = parse_clock_text(text);
    if (!s || refuse_set) throw Failure(failure::illegal_function_call, "clock refused");
    // Only whole seconds move: at 100.7, setting 160 adds 60 and shows 160.7. The fraction runs
    // on, and the steady clock is not touched.
    offset_ += static_cast<long>(std::lround(*s - std::floor(shown())));
}

void FakeClock::advance(double seconds) {
    // Only the time of day wraps at midnight; the steady time keeps growing, so waits can be
    // measured across it.
    now_ += seconds;
    steady_ += seconds;
    while (now_ >= seconds_per_day) now_ -= seconds_per_day;
}

Key FakeKeyboard::poll(int max_wait_ms) {
    ++polls;
    // Runs before the script is looked at, so the hook can still add keys to an empty one.
    if (on_poll) on_poll();
    double wait = max_wait_ms / 1000.0;
    if (script_.empty()) {
        // A key read ahead may still be on its way through the program: idle a little
        // (fake) time before the run ends.
        if (keys_waiting && (keys_waiting() || idle_ < grace_seconds)) {
            double step = std::max(wait, 1e-3);
            clock_.advance(step);
            idle_ += keys_waiting() ? 0 : step;
            return Key{};
        }
        throw ScriptDone{};
    }
    idle_ = 0;
    double tick = seconds_per_tick;
    ScriptItem& head = script_.front();
    if (head.action) {
        // Taken out and removed before it runs, so an action that throws is not run again and one
        // that adds to the script does not disturb its own item.
        auto action = std::move(head.action);
        script_.pop_front();
        action();
        return Key{};
    }
    if (head.key.none()) {
        // A pause is spent over several polls, none returning a key: 0.25 s polled at 100 ms goes
        // 0.1, 0.1, 0.05. The small margin below absorbs rounding.
        double step = std::min(head.pause, std::max(wait, 1e-3));
        clock_.advance(step);
        head.pause -= step;
        if (head.pause <= 1e-9) script_.pop_front();
        return Key{};
    }
    Key k = head.key;
    // Copied before pop_front, which ends the life of `head`. A pasted key takes no time; a typed
    // one takes up to a tick, but no longer than the caller would wait.
    const bool queued = head.queued;
    script_.pop_front();
    if (!queued) clock_.advance(std::min(tick, std::max(wait, 0.0)));
    return k;
}

bool FakeKeyboard::key_waiting() {
    // Only pasted keys count as waiting; typed ones show up when polled.
    return !script_.empty() && script_.front().queued && !script_.front().key.none();
}

FakeKeyboard& FakeKeyboard::paste(std::string_view text) {
    for (char c : text) script_.push_back({Key::ch(static_cast<unsigned char>(c)), 0, {}, true});
    return *this;
}

FakeKeyboard& FakeKeyboard::type(std::string_view text) {
    for (char c : text) script_.push_back({Key::ch(static_cast<unsigned char>(c)), 0});
    return *this;
}

FakeKeyboard& FakeKeyboard::key(int code) {
    script_.push_back({Key{code}, 0});
    return *this;
}

FakeKeyboard& FakeKeyboard::then(std::function<void()> action) {
    script_.push_back({Key{}, 0, std::move(action)});
    return *this;
}

FakeKeyboard& FakeKeyboard::pause(double seconds) {
    script_.push_back({Key{}, seconds});
    return *this;
}

std::vector<std::string> FakePrinter::lines() const {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\r') continue;
        if (c == '\n') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // A last line without its newline still counts, while a final newline adds no empty line.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

void FakePrinter::send(std::string_view bytes) {
    if (stalled && clock_) {
        // Measured on the steady clock, so setting the time of day does not change the time-out.
        // The loop ends early when `stalled` is cleared while it waits.
        const double since = clock_->steady_seconds();
        while (stalled) {
            if (clock_->steady_seconds() - since >= printer_timeout_seconds)
                throw Failure(failure::device_timeout, "printer time-out");
            if (has_waiter())
                wait(-1, 0, 100);
            else
                clock_->advance(0.1);
        }
    }
    // Counted after the stall, so a send that timed out has no number. Sends refused by
    // fail_always do count, and a cue for one of those numbers is passed over.
    ++sends_;
    if (fail_always) throw Failure(*fail_always, "printer failure");
    for (auto it = cues_.begin(); it != cues_.end(); ++it) {
        if (it->first == sends_) {
            int code = it->second;
            // Erased before the throw, so a cue fails one send and a retry can pass. A failed send
            // leaves nothing in `raw`.
            cues_.erase(it);
            throw Failure(code, "printer failure");
        }
    }
    raw.append(bytes);
}

std::optional<std::string> FakePrograms::locate(std::string_view name) {
    for (auto& a : available)
        if (iequals(a, name)) return "/fake/bin/" + a;
    return std::nullopt;
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vt-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, hence the writable string.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // The error code form keeps a failed clean-up from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream f(file(name), std::ios::binary);
    f << bytes;
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream f(file(name), std::ios::binary);
    std::stringstream ss;
    // A missing file reads as empty text; use exists to tell the two apart.
    ss << f.rdbuf();
    return ss.str();
}

bool TempDir::exists(const std::string& name) const {
    return std::filesystem::exists(file(name));
}

std::string FakeMachine::dump() const {
    std::string out;
    // Screen rows count from 1. Trailing blanks go, but an empty row keeps its newline, so line
    // numbers still match rows.
    for (int r = 1; r <= TextScreen::rows; ++r) {
        std::string line = screen.text(r);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line;
        out += '\n';
    }
    return out;
}

void FakeMachine::write_records(const std::string& band_file,
                                const std::vector<std::string>& rows) {
    std::string all;
    // Joined with nothing between them, so each row must be a whole record, as record() gives.
    for (auto& r : rows) all += r;
    tmp.write(band_file, all);
}

int failure_code(const std::function<void()>& f) {
    // 0 means that no Failure was thrown; other exceptions pass through to the test.
    try {
        f();
    } catch (const Failure& e) {
        return e.code;
    }
    return 0;
}

std::string record(const std::string& call, const std::string& section, const std::string& time) {
    return make_record(call, section, time).bytes();
}

}  // namespace vt::test
