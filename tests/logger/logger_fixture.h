// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the real logging program on the fake machine until the key script is used up.
#include <gtest/gtest.h>

#include <optional>

#include "logger/logger.h"
#include "tests/support/fake_machine.h"
#include "tests/support/screen_match.h"

namespace vt::test {

struct LoggerRun {
    FakeMachine m;
    std::optional<Logger> logger;
    std::optional<EndProgram> ended_by;
    bool returned = false;

    explicit LoggerRun(bool mono = false) {
        logger.emplace(m.platform, mono ? mono_variant() : color_variant());
        m.keys.keys_waiting = [this] { return logger->console().keys_pending(); };
    }

    // A contest in progress: club, band and start time on disk.
    void contest(const std::string& band = "40-SSB.BND", const std::string& club = "Test Club",
                 double start = 12 * 3600.0) {
        m.tmp.write("ClubName.DAT", "\"" + club + "\"\r\n");
        m.tmp.write("PresBand.DAT", "\"" + band + "\"\r\n");
        m.tmp.write("StarTime.DAT", state_number_text(start) + "\r\n");
        listing();
    }
    // The band listing as the band-mode prompt leaves it.
    void listing() { write_band_listing(m.dir, "DIR-FILE"); }
    // Answers the two start-up questions with "no printer" and "clock right".
    FakeKeyboard& resume() { return m.keys.type("\r\r"); }

    void records(const std::string& band_file, const std::vector<std::string>& rows) {
        m.write_records(band_file, rows);
        listing();
    }
    void run() {
        try {
            logger->run();
            returned = true;
        } catch (const ScriptDone&) {
        } catch (const EndProgram& e) {
            ended_by = e;
        }
    }
    const LoggerState& st() const { return logger->state(); }
    const BandLog& log() const { return logger->band_log(); }
    // What the key line on row 25 shows for a switch ("Sound", "Printer"): "ON " or "OFF";
    // empty when the key line is not up.
    std::string switch_shown(const std::string& name) const {
        const std::string row = m.row(25);
        const size_t at = row.find(name + "|");
        return at == std::string::npos ? "" : row.substr(at + name.size() + 1, 3);
    }
    std::string band(const std::string& name = "40-SSB.BND") { return m.tmp.read(name); }
};

}  // namespace vt::test
