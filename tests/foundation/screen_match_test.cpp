// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' own screen helpers: a helper that passed every screen would hide every fault.
#include "tests/support/screen_match.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "base/failure.h"
#include "tests/support/fake_machine.h"

namespace vt::test {
namespace {

TEST(ScreenMatch, RowsAsTheyLookAreTheScreensBytesBothWays) {
    TextScreen drawn;
    drawn.locate(1, 3);
    drawn.print("\xC9\xCD\xBB QQ7XY");  // ╔═╗ in the PC character set
    drawn.locate(25, 80);
    drawn.print("\xFE");
    const std::string rows = "  ╔═╗ QQ7XY\n" + std::string(23, '\n') + std::string(79, ' ') + "■";
    EXPECT_TRUE(same_text(screen_from_rows(rows), drawn));
    EXPECT_TRUE(same_text(screen_from_rows("\n" + rows), drawn));
    EXPECT_EQ(screen_rows(drawn), rows + "\n");
    EXPECT_TRUE(same_text(screen_from_rows(screen_rows(drawn)), drawn));
    EXPECT_THROW(screen_from_rows(std::string(26, '\n') + "x"), Failure);
    EXPECT_THROW(screen_from_rows(std::string(81, 'x')), Failure);
}

TEST(ScreenMatch, ADifferenceIsFoundAndTold) {
    const TextScreen expected = screen_from_rows("\n\n\nGrand Total       1");
    TextScreen text = expected;
    text.locate(3, 19);
    text.print("2");
    auto r = same_text(expected, text);
    EXPECT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("row 3: expected \"Grand Total       1\""),
              std::string::npos)
        << r.message();

    // The same characters in another colour: the text is the same, the screen is not.
    TextScreen colour = expected;
    colour.color(14, 1);
    colour.locate(3, 1);
    colour.print("G");
    EXPECT_TRUE(same_text(expected, colour));
    auto c = same_screen(expected, colour);
    EXPECT_FALSE(c);
    EXPECT_NE(
        std::string(c.message()).find("row 3, column 1 (G): colours 14 on 1, expected 7 on 0"),
        std::string::npos)
        << c.message();
    EXPECT_TRUE(same_screen(expected, expected));
}

TEST(ScreenMatch, TextAtAPlaceIsComparedToItsOwnLength) {
    FakeMachine m;
    m.screen.locate(11, 5);
    m.screen.print("    2");
    EXPECT_SCREEN_AT(m, 11, 5, "    2");
    EXPECT_NONFATAL_FAILURE(EXPECT_SCREEN_AT(m, 11, 5, "    3"), "holds");
    EXPECT_NONFATAL_FAILURE(EXPECT_SCREEN_AT(m, 11, 5, "    2x"), "holds");
    // Past column 80 is the test's mistake, not the next row's text.
    EXPECT_SCREEN_AT(m, 10, 78, "   ");
    EXPECT_NONFATAL_FAILURE(EXPECT_SCREEN_AT(m, 10, 79, "   "), "does not fit the screen");
}

}  // namespace
}  // namespace vt::test
