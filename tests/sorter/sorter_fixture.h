// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the sort program on the fake machine until it ends or the key script is used up.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "logfiles/log_files.h"
#include "sorter/sorter.h"
#include "tests/support/fake_machine.h"
#include "tests/support/screen_match.h"

namespace vt::test {

struct SortRun {
    FakeMachine m;
    Sorter sorter{m.platform};
    std::optional<EndProgram> ended_by;
    bool returned = false;

    SortRun() {
        // Tones wait out their ticks; let them run after the last scripted key.
        m.keys.keys_waiting = [] { return false; };
        m.keys.grace_seconds = 3;
        m.programs.available = {"VT-MONO"};
    }
    // The logging program's state files for a contest in progress.
    void contest(const std::string& club = "Test Club", const std::string& band = "40-SSB.BND") {
        m.tmp.write("ClubName.DAT", "\"" + club + "\"\r\n");
        m.tmp.write("PresBand.DAT", "\"" + band + "\"\r\n");
    }
    void band(const std::string& file, const std::vector<std::string>& records) {
        m.write_records(file, records);
    }
    // Any key at the colour question, then the band name (empty: the default) and ENTER.
    FakeKeyboard& choose(const std::string& name = "") { return m.keys.type("x" + name + "\r"); }
    void run() {
        try {
            sorter.run();
            returned = true;
        } catch (const ScriptDone&) {
        } catch (const EndProgram& e) {
            ended_by = e;
        }
    }
    std::string printed() const { return m.printer.raw; }
    // Ended on a failure: status 1 and what failed, for after the terminal is given back.
    std::string failure() const {
        if (!ended_by || ended_by->exit_status != 1 || !ended_by->exec_path.empty()) return {};
        return ended_by->message;
    }
};

// `n` contacts with distinct call signs, in the order they were logged.
inline std::vector<std::string> numbered_calls(int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) {
        out.push_back(record("QQ" + std::to_string(i), "2A-ON", "12:00"));
    }
    return out;
}

}  // namespace vt::test
