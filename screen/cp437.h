// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The PC character set on a modern terminal: each CP437 byte as the Unicode glyph it shows,
// and, for a terminal without UTF-8, the line-drawing piece or plain ASCII that stands in for it.
#include <cstdint>
#include <string>
#include <string_view>

namespace vt::cp437 {

// The glyph of a byte as the PC showed it; 0 shows as a blank.
char32_t to_unicode(std::uint8_t byte);

// Shapes of the terminal's own line-drawing set, for the box and shade bytes.
enum class Piece : std::uint8_t {
    none,
    upper_left,
    upper_right,
    lower_left,
    lower_right,
    horizontal,
    vertical,
    tee_right,  // ├: the stem points right
    tee_left,   // ┤
    tee_down,   // ┬
    tee_up,     // ┴
    cross,
    light_shade,
    medium_shade,
    block,
    arrow_up,
    arrow_down,
    arrow_left,
    arrow_right,
};

struct LinePiece {
    Piece piece = Piece::none;
    bool double_line = false;  // drawn with a double line in at least one direction
};

LinePiece line_piece(std::uint8_t byte);

// A printable ASCII character that stands in for the byte (the byte itself when it is ASCII).
char ascii_fallback(std::uint8_t byte);

// The glyph of `byte` as UTF-8, appended to `out`.
void append_utf8(std::string& out, std::uint8_t byte);
// PC character set text as UTF-8, each byte as its glyph (0 as a blank).
std::string to_utf8(std::string_view bytes);

// UTF-8 text (a folder's name, say) in the PC character set, for the screen: each character
// as the byte that shows it; one the set cannot show, a control character and a byte that is
// not UTF-8 each become '?'.
std::string from_utf8(std::string_view text);

}  // namespace vt::cp437
