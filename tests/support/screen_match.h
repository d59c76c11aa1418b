// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Screens in tests: text expected at a place, its length taken from the text itself; a whole
// screen built from its 25 rows as they look; and two screens compared cell by cell, with the
// rows that differ in the message.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "screen/text_screen.h"

// Expects `text` (CP437 bytes, as TextScreen holds them) on the machine's screen from (row,
// col); text that would run past column 80 is a failure of the test itself.
#define EXPECT_SCREEN_AT(machine, row, col, text) \
    EXPECT_PRED_FORMAT4(::vt::test::screen_holds_at, (machine).screen, row, col, text)

namespace vt::test {

::testing::AssertionResult screen_holds_at(const char* screen_expr, const char* row_expr,
                                           const char* col_expr, const char* text_expr,
                                           const TextScreen& screen, int row, int col,
                                           const std::string& text);

// A screen holding `rows`: lines separated by '\n', each as it looks (UTF-8: the box and
// block characters as the screen shows them), blank after its end; rows after the last are
// blank. A '\n' at the very start is skipped, so that a raw string's rows can begin on the
// line after its R"(. Every cell has the colours of a new screen. More than 25 rows, or a row
// wider than 80 characters, is a mistake of the test: failure 5.
TextScreen screen_from_rows(std::string_view rows);

// The 25 rows as they look (UTF-8), blanks at their ends cut, each ended by '\n': what
// screen_from_rows reads.
std::string screen_rows(const TextScreen& s);

// The characters of every cell the same (the colours not looked at), or else the rows that
// differ.
::testing::AssertionResult same_text(const TextScreen& expected, const TextScreen& actual);
// The characters and the colours of every cell the same, or else the cells that differ.
::testing::AssertionResult same_screen(const TextScreen& expected, const TextScreen& actual);

}  // namespace vt::test
