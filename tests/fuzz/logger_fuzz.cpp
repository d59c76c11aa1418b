// SPDX-License-Identifier: GPL-3.0-or-later
// The whole logger on the fake machine, driven by keys and pauses decoded from the input. Each
// time the program waits for a key the contest folder and the screen are checked against what
// the operator relies on:
//   - no exception leaves the stage loop, and no program error ends the run;
//   - a band file holds whole records of printable text, each a call, a class/section and a
//     time; it grows by one record at its end, loses its last one only by a kill that was asked
//     for, and has a record changed only by the correction on screen (which keeps the time);
//     a band file that is not the present band does not change;
//   - the state files are whole;
//   - with the call-sign prompt up, the number shown is the band file's count + 1;
//   - nothing outside the contest folder is written;
//   - waiting for a key never spins (the battery).
//
// The input: the first byte chooses the start, each byte after it is a key or a pause.
//   start byte: bits 0-1 the folder (0 a contest with 3 contacts on 40-SSB and 6 on 20-CW,
//     1 an empty folder, 2 a contest with 12 contacts on 40-SSB, 3 a contest on an empty
//     20-CW band with 2 contacts on 40-SSB); bit 2 the monochrome build; bit 3 the two start-up
//     questions answered (no printer, clock right); bit 4 the clock a minute before midnight.
//   keys: 0x20-0x7E that character, 0x0D ENTER, 0x08 BACKSPACE, 0x1B ESC, 0x01-0x07 F1-F7,
//     0x0A a pause of one second, 0x0B-0x1A other extended keys, 0x1C the next byte as a
//     character code, 0x00 and 0x1D-0x1F and 0x7F those character codes; 0x80-0xFE a pause of
//     (byte - 0x7F) x 50 ms, 0xFF a pause of 65 s.
// Set VT_FUZZ_TRACE=1 to see every step on standard error.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "base/timebase.h"
#include "logger/logger.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fake_machine.h"

namespace {

using namespace vt;
using namespace vt::test;

constexpr double max_fake_seconds = 10 * 60;  // pauses beyond this are dropped

struct Script {
    int folder = 0;
    bool mono = false, answer_questions = false, near_midnight = false;
    std::string text;  // a readable form, for the report
};

std::string key_name(int code) {
    if (code >= Key::f1 && code <= Key::f7) return "<F" + std::to_string(code - Key::f1 + 1) + ">";
    if (code == Key::enter) return "<ENTER>";
    if (code == Key::backspace) return "<BS>";
    if (code == Key::escape) return "<ESC>";
    if (code >= 0x20 && code < 0x7F) return std::string(1, static_cast<char>(code));
    return "<" + std::to_string(code) + ">";
}

Script decode(const uint8_t* data, size_t size, FakeKeyboard& keys) {
    Script s;
    if (size == 0) return s;
    s.folder = data[0] & 3;
    s.mono = data[0] & 4;
    s.answer_questions = data[0] & 8;
    s.near_midnight = data[0] & 16;
    if (s.answer_questions) {
        keys.type("\r\r");
        s.text += "<ENTER><ENTER>";
    }
    static const int extended[] = {Key::up,     Key::down, Key::left,    Key::right,
                                   Key::home,   Key::end,  Key::page_up, Key::page_down,
                                   Key::insert, Key::del,  Key::f8,      Key::f9,
                                   Key::f10,    Key::f11,  Key::f12,     Key::unknown};
    double paused = 0;
    auto pause = [&](double seconds) {
        if (paused + seconds > max_fake_seconds) return;
        paused += seconds;
        keys.pause(seconds);
        char buf[32];
        std::snprintf(buf, sizeof buf, "[%.2fs]", seconds);
        s.text += buf;
    };
    auto key = [&](int code) {
        keys.key(code);
        s.text += key_name(code);
    };
    for (size_t i = 1; i < size; ++i) {
        const uint8_t b = data[i];
        if (b >= 0x80)
            pause(b == 0xFF ? 65.0 : (b - 0x7F) * 0.05);
        else if (b >= 0x01 && b <= 0x07)
            key(Key::f1 + b - 1);
        else if (b == 0x0A)
            pause(1.0);
        else if (b >= 0x0B && b <= 0x1A && b != 0x0D)
            key(extended[(b - 0x0B) % 16]);
        else if (b == 0x1C) {
            if (++i < size) key(data[i]);
        } else
            key(b);
    }
    return s;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c -= 32;
    return s;
}

bool ends_with_bnd(const std::string& name) {
    return name.size() >= 4 && upper(name.substr(name.size() - 4)) == ".BND";
}

bool in(char c, const char* set) {
    return c != 0 && std::string_view(set).find(c) != std::string::npos;
}

// What is wrong with one record, or empty.
std::string bad_record(const std::string& r) {
    for (char c : r)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return "a byte that is not printable text";
    auto field = [](const std::string& f, const char* chars) {
        size_t n = f.find_last_not_of(' ');
        if (n == std::string::npos) return false;
        for (size_t i = 0; i <= n; ++i)
            if (!in(f[i], chars)) return false;
        return true;
    };
    if (!field(r.substr(0, 8), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789?*"))
        return "a call that the call-sign field cannot give";
    if (!field(r.substr(8, 9), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789?*-"))
        return "a class/section that its field cannot give";
    const std::string t = r.substr(17, 5);
    bool time_ok = t.size() == 5 && t[2] == ':' && std::isdigit((unsigned char)t[0]) &&
                   std::isdigit((unsigned char)t[1]) && std::isdigit((unsigned char)t[3]) &&
                   std::isdigit((unsigned char)t[4]) && t.substr(0, 2) < "24" && t[3] < '6';
    if (!time_ok) return "a time that is not HH:MM";
    return "";
}

class Checker;

// The program's keyboard: every wait for a key is one step, checked before the key is given.
class CheckedKeyboard : public Keyboard {
  public:
    CheckedKeyboard(FakeKeyboard& keys, Checker& c) : keys_(keys), checker_(c) {}
    Key poll(int max_wait_ms) override;

  private:
    FakeKeyboard& keys_;
    Checker& checker_;
};

class Checker {
  public:
    Checker(FakeMachine& m, const Script& s) : m_(m), script_(s) {
        folder_name_ = std::filesystem::path(m.tmp.path()).filename().string();
        band_files_ = read_band_files();
    }
    Checker(const Checker&) = delete;
    void set_logger(Logger& l) { logger_ = &l; }

    void step() {
        ++steps_;
        check_outside();
        check_state_files();
        // Keys typed ahead are taken without a wait between them: a correction's prompt and
        // its saving can come in one step, so the prompt on screen counts before the files.
        if (m_.at(13, 23, 13) == "Enter change ") correcting_ = shown_number();
        check_band_files();
        check_screen();
        if (std::getenv("VT_FUZZ_TRACE"))
            std::fprintf(stderr, "---- step %d\n%s", steps_, m_.dump().c_str());
    }

    // Polls that found no key, counted per second of the fake clock: a wait that spins shows
    // as many of them in one second.
    void after_poll(const Key& k) {
        if (!k.none()) return;
        const long second = static_cast<long>(m_.clock.steady_seconds());
        if (second != idle_second_) {
            idle_second_ = second;
            idle_polls_ = 0;
        }
        if (++idle_polls_ > 400)
            fail("the program polled more than 400 times in one second with no key: it spins");
    }

    void ended(const std::string& how) {
        check_outside();
        check_state_files();
        check_band_files();
        if (std::getenv("VT_FUZZ_TRACE"))
            std::fprintf(stderr, "---- ended: %s\n%s\nband files:\n%s", how.c_str(),
                         m_.dump().c_str(), band_file_text().c_str());
    }

    [[noreturn]] void fail(const std::string& what) {
        std::ostringstream r;
        r << what << "\n\nat step " << steps_ << " of the keys\n  " << script_.text
          << "\nstart: folder " << script_.folder << (script_.mono ? ", monochrome" : ", colour")
          << (script_.answer_questions ? ", questions answered" : "")
          << (script_.near_midnight ? ", near midnight" : "") << "\n\nscreen:\n"
          << m_.dump() << "\nband files:\n"
          << band_file_text();
        vt::fuzz::fail(r.str());
    }

    bool makerror_seen() const { return makerror_seen_; }

  private:
    std::string band_file_text() {
        std::ostringstream r;
        for (auto& [name, bytes] : read_band_files()) {
            r << "  " << name << " (" << bytes.size() << " bytes)\n";
            for (size_t i = 0; i < bytes.size(); i += record_size) {
                std::string rec = bytes.substr(i, record_size);
                for (char& c : rec)
                    if (static_cast<unsigned char>(c) < 0x20 ||
                        static_cast<unsigned char>(c) > 0x7E)
                        c = '.';
                r << "    " << i / record_size + 1 << ": [" << rec << "]\n";
            }
        }
        return r.str();
    }

    // The folder's band files by upper-case name. A file whose size, time and inode are as at
    // the last look is not read again: the check runs at every key and must stay cheap.
    std::map<std::string, std::string> read_band_files() {
        std::map<std::string, std::string> out;
        std::map<std::string, Seen> seen;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(m_.tmp.path(), ec)) {
            const std::string name = e.path().filename().string();
            if (!ends_with_bnd(name)) continue;
            struct stat st {};
            if (::stat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            const std::string key = upper(name);
            Seen now{st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ino};
            auto old = seen_.find(key);
            if (old != seen_.end() && old->second == now && band_files_.count(key))
                out[key] = band_files_.at(key);
            else
                out[key] = m_.tmp.read(name);
            seen[key] = now;
        }
        seen_ = std::move(seen);
        return out;
    }

    std::string present_band() const {
        const std::string b = m_.tmp.read(pres_band_file);
        if (b.size() < 2 || b[0] != '"') return "";
        return upper(b.substr(1, b.find('"', 1) - 1));
    }

    void check_outside() {
        std::string stray = vt::fuzz::Scratch::get().stray_files({folder_name_});
        if (!stray.empty()) fail("written outside the contest folder:" + stray);
    }

    void check_state_files() {
        for (const char* f : {pres_band_file, club_name_file}) {
            if (!m_.tmp.exists(f)) continue;
            std::string b = m_.tmp.read(f);
            if (b.size() < 4 || b.front() != '"' || b.substr(b.size() - 3) != "\"\r\n" ||
                b.find('"', 1) != b.size() - 3)
                fail(std::string(f) + " is not one quoted item: [" + b + "]");
        }
        for (const char* f : {start_time_file, clock_offset_file}) {
            if (!m_.tmp.exists(f)) continue;
            std::string b = m_.tmp.read(f);
            bool ok = b.size() >= 3 && b.substr(b.size() - 2) == "\r\n" &&
                      b.find_first_not_of("-.0123456789e+") == b.size() - 2;
            if (!ok) fail(std::string(f) + " is not one number: [" + b + "]");
        }
    }

    void check_band_files() {
        auto now = read_band_files();
        const std::string present = present_band();
        for (auto& [name, before] : band_files_) {
            if (now.count(name)) continue;
            bool wiped = false;
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(m_.tmp.path(), ec))
                wiped = wiped ||
                        (e.is_directory() && e.path().filename().string().rfind("WIPED-", 0) == 0);
            if (!wiped) fail(name + " is gone");
        }
        for (auto& [name, after] : now) {
            const std::string before = band_files_.count(name) ? band_files_[name] : "";
            if (after.size() % record_size != 0)
                fail(name + " holds " + std::to_string(after.size()) + " bytes: not whole records");
            for (size_t i = 0; i < after.size(); i += record_size) {
                std::string why = bad_record(after.substr(i, record_size));
                if (!why.empty())
                    fail(name + " record " + std::to_string(i / record_size + 1) + " holds " + why);
            }
            if (after == before) continue;
            if (name != present)
                fail(name + " changed while the present band is " +
                     (present.empty() ? "none" : present));
            const size_t n_before = before.size() / record_size,
                         n_after = after.size() / record_size;
            if (n_after == n_before + 1 && after.compare(0, before.size(), before) == 0) {
                // A new contact at the end.
            } else if (n_after + 1 == n_before && before.compare(0, after.size(), after) == 0) {
                if (kill_asked_ != name)
                    fail(name + " lost its last record without a kill asked for");
            } else if (n_after == n_before) {
                size_t changed = 0, which = 0;
                for (size_t i = 0; i < n_after; ++i)
                    if (after.compare(i * record_size, record_size, before, i * record_size,
                                      record_size) != 0) {
                        ++changed;
                        which = i + 1;
                    }
                if (changed != 1 || correcting_ != static_cast<int>(which))
                    fail(name + " record " + std::to_string(which) +
                         " changed with no correction of it saved" +
                         (correcting_ ? " (the correction on screen is of record " +
                                            std::to_string(correcting_) + ")"
                                      : ""));
                if (after.substr((which - 1) * record_size + 17, 5) !=
                    before.substr((which - 1) * record_size + 17, 5))
                    fail(name + " record " + std::to_string(which) +
                         " changed its time in a correction");
                correcting_ = 0;
            } else {
                fail(name + " went from " + std::to_string(n_before) + " to " +
                     std::to_string(n_after) + " records in one step");
            }
        }
        if (now != band_files_ || present != present_) kill_asked_.clear();
        present_ = present;
        band_files_ = std::move(now);
    }

    // The number at row 11, column 5 ("1,234"), or -1.
    int shown_number() const {
        std::string t = m_.at(11, 5, 5), digits;
        for (char c : t) {
            if (c >= '0' && c <= '9')
                digits += c;
            else if (c != ',' && c != ' ')
                return -1;
        }
        return digits.empty() ? -1 : std::stoi(digits);
    }

    void check_screen() {
        const std::string row11 = m_.row(11);
        if (row11.substr(40, 8) == "MAKERROR") makerror_seen_ = true;
        // The question flashes, and the prompt stays on screen under it: it counts as asked
        // until the band file or the present band next changes.
        if (m_.row(14).find("DELETE Y/N") != std::string::npos) kill_asked_ = present_band();
        // The prompt's arrow, an empty class/section and the key line; the rest of the screen
        // may still show what was there before (the prompt comes back without a redraw).
        const bool call_prompt = m_.row(25).rfind(" F1=Help  F2=Log   F3=Band", 0) == 0 &&
                                 row11[39] == '\x1a' && m_.at(11, 60, 9) == std::string(9, '_');
        if (!call_prompt) return;
        correcting_ = 0;
        const std::string present = present_band();
        const int records = band_files_.count(present)
                                ? static_cast<int>(band_files_[present].size() / record_size)
                                : 0;
        const int shown = shown_number();
        if (shown != records + 1)
            fail("the call-sign prompt shows contact " + std::to_string(shown) + " but " + present +
                 " holds " + std::to_string(records) + " records");
    }

    FakeMachine& m_;
    const Script& script_;
    Logger* logger_ = nullptr;
    std::string folder_name_;
    std::map<std::string, std::string> band_files_;
    std::string present_;
    struct Seen {
        off_t size;
        time_t sec;
        long nsec;
        ino_t ino;
        bool operator==(const Seen&) const = default;
    };
    std::map<std::string, Seen> seen_;
    int steps_ = 0;
    int correcting_ = 0;      // the record whose correction is on screen
    std::string kill_asked_;  // the band of the kill last asked for
    bool makerror_seen_ = false;
    long idle_second_ = -1;
    int idle_polls_ = 0;
};

Key CheckedKeyboard::poll(int max_wait_ms) {
    checker_.step();
    Key k = keys_.poll(max_wait_ms);
    checker_.after_poll(k);
    return k;
}

void make_folder(FakeMachine& m, int folder) {
    if (folder == 1) return;  // the first start
    auto contest = [&](const std::string& band) {
        m.tmp.write("ClubName.DAT", "\"Fuzz Club\"\r\n");
        m.tmp.write("PresBand.DAT", "\"" + band + "\"\r\n");
        m.tmp.write("StarTime.DAT", state_number_text(11 * 3600.0) + "\r\n");
    };
    auto records = [&](const std::string& file, int n, const char* prefix) {
        std::vector<std::string> rows;
        for (int i = 1; i <= n; ++i)
            rows.push_back(record(prefix + std::to_string(i) + "AB",
                                  std::to_string(i % 9 + 1) + "A-NH",
                                  "11:" + std::string(i < 10 ? "0" : "") + std::to_string(i)));
        m.write_records(file, rows);
    };
    if (folder == 0) {
        contest("40-SSB.BND");
        records("40-SSB.BND", 3, "K");
        records("20-CW.BND", 6, "W");
    } else if (folder == 2) {
        contest("40-SSB.BND");
        records("40-SSB.BND", 12, "N");
    } else {
        contest("20-CW.BND");
        records("20-CW.BND", 0, "K");
        records("40-SSB.BND", 2, "K");
    }
    write_band_listing(m.dir, "DIR-FILE");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vt::fuzz::Scratch::get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vt::fuzz::InScratch in_scratch;
    FakeMachine m;
    Script script = decode(data, size, m.keys);
    if (script.near_midnight) m.clock.set(seconds_per_day - 60.0);
    make_folder(m, script.folder);
    Checker checker(m, script);
    CheckedKeyboard keyboard(m.keys, checker);
    Platform platform{m.screen, m.display, keyboard, m.speaker,
                      m.clock,  m.printer, m.dir,    m.programs};
    Logger logger(platform, script.mono ? mono_variant() : color_variant());
    checker.set_logger(logger);
    m.keys.keys_waiting = [&logger] { return logger.console().keys_pending(); };
    try {
        logger.run();
        checker.ended("the program returned");
    } catch (const ScriptDone&) {
        checker.ended("the keys ran out");
    } catch (const EndProgram& e) {
        if (e.exit_status != 0 && !checker.makerror_seen())
            checker.fail("the program ended with status " + std::to_string(e.exit_status) +
                         (e.message.empty() ? "" : ": " + e.message));
        checker.ended("the program ended with status " + std::to_string(e.exit_status));
    } catch (const ContinueAt& c) {
        checker.fail("a ContinueAt (stage " + std::to_string(static_cast<int>(c.stage)) +
                     ") left the stage loop: the operator sees \"unexpected error\"");
    } catch (const Failure& f) {
        checker.fail("failure " + std::to_string(f.code) + " (" + f.what() +
                     ") left the stage loop");
    } catch (const std::exception& e) {
        checker.fail(std::string("an exception left the stage loop: ") + e.what());
    } catch (...) {
        checker.fail(
            "an unknown exception left the stage loop: the operator sees \"unexpected error\"");
    }
    return 0;
}
