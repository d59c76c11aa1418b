// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 25 x 80 text screen as a pure cell model: CP437 bytes and PC attributes, current
// colours, border, cursor with its pending wrap, and a scroll window. No I/O: the terminal
// renderer draws it, tests read it back.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;  // 0-7 after the background rule
    bool operator==(const Cell&) const = default;
    std::uint8_t attribute() const { return static_cast<std::uint8_t>(bg * 16 + fg); }
};

class TextScreen {
  public:
    static constexpr int rows = 25;
    static constexpr int cols = 80;

    TextScreen();

    // Positions are row 1-25, column 1-80; anything else is failure 5.
    void locate(int row, int col, std::optional<bool> hidden = std::nullopt);
    void show_cursor(bool visible) { cursor_hidden_ = !visible; }
    // Each part is optional; a background of 8-15 is shown as that number minus 8.
    void color(std::optional<int> fg, std::optional<int> bg = std::nullopt,
               std::optional<int> border = std::nullopt);
    void set_window(int top, int bottom);
    void clear_window();
    void clear_window_and_key_line();
    // Writes text at the cursor; a piece that does not fit the rest of the row starts on the
    // next row unless the cursor is at column 1.
    void print(std::string_view text);
    void print_line(std::string_view text) {
        print(text);
        line_end();
    }
    void line_end();
    void advance_to_column(int col);

    // The 4000-byte text page: character byte, then attribute (16 x background + foreground).
    std::array<std::uint8_t, 4000> image() const;

    const Cell& cell(int row, int col) const { return cells_[(row - 1) * cols + (col - 1)]; }
    // The characters of a row (columns from..to), as CP437 bytes.
    std::string text(int row, int from = 1, int to = cols) const;
    int cursor_row() const { return row_; }
    int cursor_col() const { return col_; }  // 81 while a wrap is pending
    bool cursor_hidden() const { return cursor_hidden_; }
    int foreground() const { return fg_; }
    int background() const { return bg_; }
    int border() const { return border_; }
    int window_top() const { return top_; }
    int window_bottom() const { return bottom_; }
    // Rises with every change, so a renderer knows whether there is anything to draw.
    std::uint64_t version() const { return version_; }

  private:
    void put_char(std::uint8_t ch);
    void next_row();
    void scroll_window_up();
    void blank_rows(int from, int to);
    Cell& at(int row, int col) { return cells_[(row - 1) * cols + (col - 1)]; }

    std::array<Cell, std::size_t{rows} * cols> cells_{};
    int row_ = 1, col_ = 1;
    bool cursor_hidden_ = false;
    int fg_ = 7, bg_ = 0, border_ = 0;
    int top_ = 1, bottom_ = rows;
    std::uint64_t version_ = 0;
};

}  // namespace vt
