// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/text_screen.h"

#include "base/failure.h"

namespace vt {

static void check(bool ok) {
    if (!ok) throw Failure(failure::illegal_function_call, "illegal function call");
}

TextScreen::TextScreen() = default;

void TextScreen::locate(int row, int col, std::optional<bool> hidden) {
    check(row >= 1 && row <= rows && col >= 1 && col <= cols);
    row_ = row;
    col_ = col;
    if (hidden) cursor_hidden_ = *hidden;
    ++version_;
}

void TextScreen::color(std::optional<int> fg, std::optional<int> bg, std::optional<int> border) {
    if (fg) check(*fg >= 0 && *fg <= 31);
    if (bg) check(*bg >= 0 && *bg <= 15);
    if (border) check(*border >= 0 && *border <= 15);
    if (fg) fg_ = *fg & 15;  // no blinking is used
    if (bg) bg_ = *bg & 7;
    if (border && border_ != *border) {
        border_ = *border;
        ++version_;
    }
}

void TextScreen::set_window(int top, int bottom) {
    check(top >= 1 && bottom <= rows && top <= bottom);
    top_ = top;
    bottom_ = bottom;
    row_ = top;
    col_ = 1;
    ++version_;
}

void TextScreen::blank_rows(int from, int to) {
    Cell blank{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
    for (int r = from; r <= to; ++r)
        for (int c = 1; c <= cols; ++c) at(r, c) = blank;
    ++version_;
}

void TextScreen::clear_window() {
    blank_rows(top_, bottom_);
    row_ = top_;
    col_ = 1;
}

void TextScreen::clear_window_and_key_line() {
    clear_window();
    blank_rows(rows, rows);
}

void TextScreen::scroll_window_up() {
    for (int r = top_; r < bottom_; ++r)
        for (int c = 1; c <= cols; ++c) at(r, c) = at(r + 1, c);
    blank_rows(bottom_, bottom_);
}

void TextScreen::next_row() {
    col_ = 1;
    if (row_ == bottom_) {
        scroll_window_up();
    } else if (row_ < rows) {
        ++row_;
    }
    ++version_;
}

void TextScreen::line_end() {
    next_row();
}

void TextScreen::put_char(std::uint8_t ch) {
    if (col_ > cols) next_row();
    at(row_, col_) = Cell{ch, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_)};
    ++col_;
    ++version_;
}

void TextScreen::print(std::string_view text) {
    int left = cols - col_ + 1;
    if (static_cast<int>(text.size()) > left && col_ != 1) next_row();
    for (char c : text) put_char(static_cast<std::uint8_t>(c));
}

void TextScreen::advance_to_column(int col) {
    check(col >= 1 && col <= cols + 1);
    if (col < col_) next_row();
    while (col_ < col) put_char(' ');
}

std::array<std::uint8_t, 4000> TextScreen::image() const {
    std::array<std::uint8_t, 4000> out{};
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        out[2 * i] = cells_[i].ch;
        out[2 * i + 1] = cells_[i].attribute();
    }
    return out;
}

std::string TextScreen::text(int row, int from, int to) const {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(cell(row, c).ch);
    return s;
}

}  // namespace vt
