// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "base/failure.h"
#include "screen/frames.h"
#include "screen/text_screen.h"

namespace vt {
namespace {

// Checks the text screen's cursor, window and colour rules, then the frames drawn on it. Rows run
// from 1 to 25 and columns from 1 to 80, and most tests place the cursor, print, and read cells
// back. Scrolling and clearing are tried with marked rows outside the window, which must survive.
// The frame test draws its frames one over another on a single screen, so its later checks depend
// on the earlier drawing.
std::string row(const TextScreen& s, int r) {
    return s.text(r);
}

TEST(TextScreen, TextThatDoesNotFitStartsOnTheNextRow) {
    TextScreen s;
    s.locate(3, 75);
    // Only six cells are left from column 75, so all 74 characters move to row 4 and the six stay
    // blank. The cursor ends after them, at column 75.
    s.print(std::string(74, 'x'));
    EXPECT_EQ(s.text(3, 75, 80), "      ");
    EXPECT_EQ(s.text(4, 1, 74), std::string(74, 'x'));
    EXPECT_EQ(s.cursor_row(), 4);
    EXPECT_EQ(s.cursor_col(), 75);
    // At column 1 a longer piece is not moved on: it fills the row and runs on to the next.
    s.locate(6, 1);
    s.print(std::string(80, 'a') + "bb");
    EXPECT_EQ(row(s, 6), std::string(80, 'a'));
    EXPECT_EQ(s.text(7, 1, 3), "bb ");
    EXPECT_EQ(s.cursor_row(), 7);
    EXPECT_EQ(s.cursor_col(), 3);
}

TEST(TextScreen, FullLastRowOfWindowDoesNotScrollUntilTheNextCharacter) {
    TextScreen s;
    s.locate(24, 1);
    s.print("keep");
    s.set_window(24, 25);
    s.locate(25, 1);
    s.print(std::string(80, 'k'));
    EXPECT_EQ(s.text(24, 1, 4), "keep");
    EXPECT_EQ(row(s, 25), std::string(80, 'k'));
    // Column 81 marks a full row whose wrap is still pending. Scrolling at once would already have
    // pushed "keep" out of the window.
    EXPECT_EQ(s.cursor_col(), 81);
    s.print("z");  // the pending wrap now scrolls
    EXPECT_EQ(row(s, 24), std::string(80, 'k'));
    EXPECT_EQ(s.text(25, 1, 2), "z ");
}

TEST(TextScreen, LineEndScrollsOnlyTheWindow) {
    TextScreen s;
    for (int r = 1; r <= 25; ++r) {
        s.locate(r, 1);
        s.print("row" + std::to_string(r));
    }
    s.set_window(15, 24);
    s.locate(24, 10);
    // On the window's last row this scrolls rows 15 to 24: row 15 is lost, row 24 comes up blank,
    // and rows 14 and 25 stay.
    s.line_end();
    EXPECT_EQ(s.text(14, 1, 5), "row14");
    EXPECT_EQ(s.text(15, 1, 5), "row16");
    EXPECT_EQ(s.text(23, 1, 5), "row24");
    EXPECT_EQ(row(s, 24), std::string(80, ' '));
    EXPECT_EQ(s.text(25, 1, 5), "row25");
    EXPECT_EQ(s.cursor_row(), 24);
    EXPECT_EQ(s.cursor_col(), 1);
}

TEST(TextScreen, ClearWindowKeepsOtherRowsAndHomesTheCursor) {
    TextScreen s;
    for (int r = 1; r <= 25; ++r) {
        s.locate(r, 1);
        s.print("x");
    }
    s.color(7, 4);
    s.set_window(15, 24);
    s.clear_window();
    EXPECT_EQ(s.cell(14, 1).ch, 'x');
    EXPECT_EQ(s.cell(25, 1).ch, 'x');
    EXPECT_EQ(s.cell(15, 1).ch, ' ');
    EXPECT_EQ(s.cell(20, 40).bg, 4);  // blanks take the current background
    EXPECT_EQ(s.cursor_row(), 15);
    EXPECT_EQ(s.cursor_col(), 1);
    // Row 25 lies outside the window, so only this call blanks it.
    s.clear_window_and_key_line();
    EXPECT_EQ(s.cell(25, 1).ch, ' ');
    EXPECT_EQ(s.cell(14, 1).ch, 'x');
}

TEST(TextScreen, ColoursAndImage) {
    TextScreen s;
    s.color(15, 12);  // alert background shows as red
    s.locate(1, 1);
    s.print("A");
    s.color(std::nullopt, std::nullopt, 12);
    s.print("B");  // colours kept, only the border changed
    auto img = s.image();
    EXPECT_EQ(img[0], 'A');
    // Each cell is a character byte and a colour byte, so 80 x 25 cells make 4000 bytes.
    // Background 12 is stored as 4, giving 16 * 4 + 15 = 79, while the border below keeps 12.
    EXPECT_EQ(img[1], 16 * 4 + 15);
    EXPECT_EQ(img[3], 16 * 4 + 15);
    EXPECT_EQ(s.border(), 12);
    EXPECT_EQ(img.size(), 4000u);
}

TEST(TextScreen, PositionOffTheScreenIsFailure5) {
    // Just past each edge, and far off; the corners themselves are cells.
    const std::pair<int, int> off[] = {{44, 44}, {1, 81}, {25, 81}, {26, 1}, {0, 1}, {1, 0}};
    for (auto [row, col] : off) {
        TextScreen s;
        try {
            s.locate(row, col);
            // Reached only when locate did not throw; it does not end the test, so the remaining
            // positions are still tried.
            ADD_FAILURE() << row << "," << col << " taken";
        } catch (const Failure& f) {
            EXPECT_EQ(f.code, 5);
        }
    }
    TextScreen s;
    EXPECT_NO_THROW(s.locate(25, 80));
    EXPECT_NO_THROW(s.locate(1, 1));
}

TEST(Frames, EntryFrameBlanksItsInsideOthersLeaveItAlone) {
    TextScreen s;
    // Dots show afterwards which cells a frame blanked and which it left alone.
    for (int r = 9; r <= 24; ++r) {
        s.locate(r, 1);
        s.print(std::string(80, '.'));
    }
    draw_entry_frame(s);
    EXPECT_EQ(s.text(10, 3, 78), std::string(76, ' '));
    EXPECT_EQ(s.text(11, 3, 78), std::string(76, ' '));
    EXPECT_EQ(s.cell(9, 2).ch, 201);
    EXPECT_EQ(s.cell(9, 79).ch, 187);
    EXPECT_EQ(s.cell(10, 80).ch, '.');
    draw_last_contact_frame(s);
    EXPECT_EQ(s.cell(12, 2).ch, 200);
    // A downward join, not a corner: the box on columns 2 to 79 closes here and a narrower one on
    // 3 to 78 hangs from it.
    EXPECT_EQ(s.cell(12, 3).ch, 203);
    EXPECT_EQ(s.cell(12, 78).ch, 203);
    EXPECT_EQ(s.cell(12, 79).ch, 188);
    EXPECT_EQ(s.cell(13, 4).ch, '.');
    draw_help_frame(s);
    EXPECT_EQ(s.cell(15, 3).ch, 204);
    EXPECT_EQ(s.cell(15, 78).ch, 185);
    EXPECT_EQ(s.cell(20, 3).ch, 186);
    EXPECT_EQ(s.cell(20, 40).ch, '.');
    EXPECT_EQ(s.cell(24, 3).ch, 200);
    draw_review_frame(s);
    EXPECT_EQ(s.cell(9, 3).ch, 201);
    EXPECT_EQ(s.cell(24, 78).ch, 188);
    EXPECT_EQ(s.cell(10, 4).ch, ' ');  // left from the entry frame
}

}  // namespace
}  // namespace vt
