// SPDX-License-Identifier: GPL-3.0-or-later
// Every armed function key on every screen where it is armed leaves the screen that key gives
// at the main prompt: nothing of the screen it was pressed on stays around it.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "logger_fixture.h"

namespace vt::test {
namespace {

// The screen as text and colours, with what runs by itself (clocks, the time since the last
// contact, the flashing of a question) blanked, and the border.
std::string shown(const FakeMachine& m, bool flashing_rows) {
    static const std::regex clock_text("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]");
    std::string out;
    for (int r = 1; r <= TextScreen::rows; ++r) {
        const bool flash = flashing_rows && (r == 13 || r == 14);
        std::string text = std::regex_replace(m.screen.text(r), clock_text, "hh:mm:ss");
        std::string attrs;
        for (int c = 1; c <= TextScreen::cols; ++c) {
            const bool running = r == 14 && ((c >= 4 && c <= 12) || (c >= 67 && c <= 72));
            if (flash || running) text[c - 1] = '.';
            // A blank shows its background only.
            const Cell& cell = m.screen.cell(r, c);
            const int attr = cell.ch == ' ' ? cell.bg * 16 : cell.attribute();
            attrs += flash ? '.' : static_cast<char>('0' + attr % 64);
        }
        out += std::to_string(r) + " " + text + "\n   " + attrs + "\n";
    }
    return out + "border " + std::to_string(m.screen.border()) + "\n";
}

struct Place {
    const char* name;
    std::function<void(FakeKeyboard&)> reach;
    std::vector<int> keys;  // the keys armed there that leave it
};

TEST(FunctionKeys, EachLeavesTheScreenItGivesAtThePrompt) {
    const std::vector<int> all = {2, 3, 4, 5, 6, 7};
    const std::vector<Place> places = {
        {"call-sign entry, half typed", [](FakeKeyboard& k) { k.type("QQ5"); }, all},
        {"class/section entry", [](FakeKeyboard& k) { k.type("QQ5\r5A"); }, all},
        {"class/section help after a refused entry", [](FakeKeyboard& k) { k.type("QQ5\r5\r"); },
         all},
        {"class/section help by F1", [](FakeKeyboard& k) { k.type("QQ5\r").fkey(1); }, all},
        {"call-sign help", [](FakeKeyboard& k) { k.fkey(1); }, all},
        {"detailed help", [](FakeKeyboard& k) { k.type("HELP\r"); }, all},
        {"edit help", [](FakeKeyboard& k) { k.type("EDIT\r"); }, all},
        {"club name question", [](FakeKeyboard& k) { k.fkey(3); }, {2, 4, 5, 6, 7}},
        {"club name entry", [](FakeKeyboard& k) { k.fkey(3).type("x"); }, {2, 4, 5, 6, 7}},
        {"band change help", [](FakeKeyboard& k) { k.fkey(3).pause(1).fkey(1); }, {2, 4, 5, 6, 7}},
        {"band-mode prompt", [](FakeKeyboard& k) { k.fkey(3).type("\r"); }, {2, 4, 5, 6, 7}},
        {"clock set", [](FakeKeyboard& k) { k.fkey(4); }, {2, 3, 5, 6, 7}},
        {"clock set help", [](FakeKeyboard& k) { k.fkey(4).pause(1).fkey(1); }, {2, 3, 5, 6, 7}},
        {"log review by F2", [](FakeKeyboard& k) { k.fkey(2); }, {3, 4, 5, 6, 7}},
        {"log review start point", [](FakeKeyboard& k) { k.type("LOG\r"); }, all},
        {"log review from a start point", [](FakeKeyboard& k) { k.type("LOG\r\r"); }, all},
        {"duplicate display", [](FakeKeyboard& k) { k.type("QQ1AA\r"); }, all},
        {"search match", [](FakeKeyboard& k) { k.type("*QQ\r"); }, all},
        {"search correction", [](FakeKeyboard& k) { k.type("*QQ\rY"); }, all},
        {"quit question", [](FakeKeyboard& k) { k.type("END\r"); }, all},
        {"kill question", [](FakeKeyboard& k) { k.fkey(6); }, {2, 3, 4, 5, 7}},
    };

    for (bool mono : {false, true}) {
        auto run_to = [mono](const std::function<void(FakeKeyboard&)>& reach, int key) {
            LoggerRun r(mono);
            r.contest();
            r.records("40-SSB.BND",
                      {record("QQ1AA", "2A-ON", "10:00"), record("QQ7XY", "3A-QC", "10:05")});
            r.resume().pause(1);
            reach(r.m.keys);
            std::string seen;
            r.m.keys.pause(1).fkey(key).pause(1.5).then([&] { seen = shown(r.m, key == 6); });
            r.run();
            return seen;
        };
        for (int key : all) {
            const std::string wanted = run_to([](FakeKeyboard&) {}, key);
            ASSERT_FALSE(wanted.empty());
            for (const Place& p : places) {
                if (std::find(p.keys.begin(), p.keys.end(), key) == p.keys.end()) continue;
                EXPECT_EQ(run_to(p.reach, key), wanted)
                    << (mono ? "mono: " : "colour: ") << "F" << key << " on the " << p.name;
            }
        }
    }
}

}  // namespace
}  // namespace vt::test
