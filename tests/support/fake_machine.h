// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fake machine for tests: a temporary contest folder, scripted keys with pauses, a clock
// that advances with every poll, recorded tones, a recording printer that fails on cue, and
// the screen read back by row and column.
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/platform.h"
#include "tests/support/fake_folders.h"

namespace vt::test {

// Thrown when the keyboard script is used up: ends a test run.
struct ScriptDone {};

class FakeClock : public Clock {
  public:
    explicit FakeClock(double seconds_of_day = 12 * 3600.0) : now_(seconds_of_day) {}
    double timer() override;
    std::string time_text() override;
    std::string date_text() override { return date_; }
    void set_time(std::string_view text) override;
    long offset_seconds() const override { return offset_; }
    void set_offset_seconds(long offset) override { offset_ = offset; }
    double steady_seconds() override { return steady_; }

    void advance(double seconds);
    void set(double seconds_of_day) { now_ = seconds_of_day; }
    double now() const { return shown(); }  // as the program's clock shows it
    std::string date_ = "06-24-1990";
    bool refuse_set = false;

  private:
    double shown() const;
    double now_;  // the system's time of day; the program's clock adds the offset
    long offset_ = 0;
    double steady_ = 1000.0;
};

struct ScriptItem {
    Key key;
    double pause = 0;                   // seconds of no key, when key is none
    std::function<void()> action = {};  // run when reached, in place of a key
    bool queued = false;                // already waiting: taken at once, no time passes
};

class FakeKeyboard : public Keyboard {
  public:
    explicit FakeKeyboard(FakeClock& c) : clock_(c) {}
    Key poll(int max_wait_ms) override;

    bool key_waiting() override;

    FakeKeyboard& type(std::string_view text);  // characters; "\r" is ENTER
    // Characters that are all there at once, as a paste or type-ahead is: each is waiting
    // when the one before is taken.
    FakeKeyboard& paste(std::string_view text);
    FakeKeyboard& key(int code);
    FakeKeyboard& enter() { return key(Key::enter); }
    FakeKeyboard& fkey(int n) { return key(Key::f1 + n - 1); }
    FakeKeyboard& pause(double seconds);
    // Runs `action` when the script gets here (to look at the screen mid-run, or to change
    // the machine under the program); no key.
    FakeKeyboard& then(std::function<void()> action);
    bool empty() const { return script_.empty(); }
    int polls = 0;
    // Called at each poll before anything else: what the screen shows at each wait.
    std::function<void()> on_poll;
    // Whether keys read ahead (during a tone, say) are still waiting to be handled; the run
    // ends only when nothing is left.
    std::function<bool()> keys_waiting;
    double grace_seconds = 0.5;

  private:
    FakeClock& clock_;
    std::deque<ScriptItem> script_;
    double idle_ = 0;
};

struct ToneEvent {
    int hz;  // 0 for the standard beep
    double ticks;
    bool operator==(const ToneEvent&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const ToneEvent& t) {
    return o << "{" << t.hz << " Hz, " << t.ticks << " ticks}";
}

class FakeSpeaker : public Speaker {
  public:
    void start_tone(int hz, double ticks) override { events.push_back({hz, ticks}); }
    void stop() override {}
    void beep() override { events.push_back({0, 0}); }
    std::vector<ToneEvent> events;
};

class FakePrinter : public Printer {
  public:
    explicit FakePrinter(FakeClock* clock = nullptr) : clock_(clock) {}
    // While set, the printer takes nothing: a send waits in the program's printer wait, as a
    // device that takes nothing does, and is a time-out (24) after 30 s of the clock. A send
    // that waits goes through as soon as it is cleared (by a script action, say).
    bool stalled = false;
    // The output so far as lines (CR LF and form feeds kept as they are in `raw`).
    std::vector<std::string> lines() const;
    std::string raw;
    // Fails the n-th send from now (1 = the next) with `code`, once.
    void fail_at(int nth_send, int code) { cues_.push_back({sends_ + nth_send, code}); }
    // Fails every send with `code` until cleared.
    std::optional<int> fail_always;
    int sends() const { return sends_; }
    // Cleared: no printer is set at all.
    bool set = true;
    bool present() const override { return set; }
    std::string problem;
    std::string setting_problem() const override { return problem; }
    // Where `raw` stood at each hand-over (flush): a spooler's jobs end there.
    std::vector<size_t> handed_over;

  protected:
    void send(std::string_view bytes) override;
    void hand_over() override { handed_over.push_back(raw.size()); }

  private:
    FakeClock* clock_;
    int sends_ = 0;
    std::vector<std::pair<int, int>> cues_;
};

class FakePrograms : public Programs {
  public:
    std::optional<std::string> locate(std::string_view name) override;
    void show_text_file(const std::string& path) override { shown.push_back(path); }
    std::vector<std::string> available;  // names that exist, matched without regard to case
    std::vector<std::string> shown;
};

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

  private:
    std::string path_;
};

// Everything together, ready to hand to a program as its Platform.
struct FakeMachine {
    TempDir tmp;
    TextScreen screen;
    NoDisplay display;
    FakeClock clock;
    FakeKeyboard keys{clock};
    FakeSpeaker speaker;
    FakePrinter printer{&clock};
    ContestDir dir{tmp.path()};
    FakePrograms programs;
    // The other stations' replicas; none in memory unless a test makes them.
    FakeFolders folders;
    Platform platform{screen,  display, keys,     speaker, clock,
                      printer, dir,     programs, nullptr, folders};

    // The screen's row as text, CP437 box characters shown as they are.
    std::string row(int r) const { return screen.text(r); }
    // Text at (row, col) of the length of `expected`.
    std::string at(int r, int c, size_t len) const {
        return screen.text(r, c, c + static_cast<int>(len) - 1);
    }
    // All 25 rows, trailing blanks cut, joined by newlines.
    std::string dump() const;
    // Band-file helpers.
    void write_records(const std::string& band_file, const std::vector<std::string>& rows);
};

// The failure number `f` ends with; 0 when it ends normally.
int failure_code(const std::function<void()>& f);

// "QQ7XY   5A-ON    12:00" style 22-byte record text from parts.
std::string record(const std::string& call, const std::string& section, const std::string& time);

}  // namespace vt::test
