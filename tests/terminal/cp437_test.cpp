// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vt::cp437 {
namespace {

// Tests the mapping from CP437 bytes to Unicode glyphs, line pieces and plain ASCII, and the
// conversion to and from UTF-8. Tables pin chosen bytes and strings, while loops over the byte
// range check what must hold throughout: distinct printable glyphs, printable fallbacks, and a
// round trip through UTF-8 that gives the same byte back.
TEST(Cp437, GlyphsOfTheBytesTheScreensUse) {
    struct Case {
        int byte;
        char32_t glyph;
    };
    const Case cases[] = {
        {0, U' '},        {1, U'\u263A'},   {26, U'\u2192'},  {27, U'\u2190'},  {'A', U'A'},
        {'~', U'~'},      {127, U'\u2302'}, {128, U'\u00C7'}, {156, U'\u00A3'}, {176, U'\u2591'},
        {177, U'\u2592'}, {178, U'\u2593'}, {179, U'\u2502'}, {185, U'\u2563'}, {186, U'\u2551'},
        {187, U'\u2557'}, {188, U'\u255D'}, {196, U'\u2500'}, {200, U'\u255A'}, {201, U'\u2554'},
        {203, U'\u2566'}, {204, U'\u2560'}, {205, U'\u2550'}, {218, U'\u250C'}, {219, U'\u2588'},
        {222, U'\u2590'}, {223, U'\u2580'}, {224, U'\u03B1'}, {227, U'\u03C0'}, {248, U'\u00B0'},
        {253, U'\u00B2'}, {254, U'\u25A0'}, {255, U'\u00A0'},
    };
    for (auto c : cases)
        EXPECT_EQ(to_unicode(static_cast<std::uint8_t>(c.byte)), c.glyph) << c.byte;
}

TEST(Cp437, EveryByteHasItsOwnPrintableGlyph) {
    std::set<char32_t> seen;
    // Byte 0 is left out because it shows as a blank, as byte 32 does, and would count as a
    // repeat.
    for (int b = 1; b < 256; ++b) {
        char32_t g = to_unicode(static_cast<std::uint8_t>(b));
        // The upper range starts at 0xA0 itself, since byte 255 is the no-break space U+00A0.
        EXPECT_TRUE(g >= 0x20 && (g < 0x7F || g >= 0xA0)) << b;  // never a control character
        EXPECT_TRUE(seen.insert(g).second) << "byte " << b << " repeats a glyph";
    }
}

TEST(Cp437, FallbackForATerminalWithoutUtf8) {
    struct Case {
        int byte;
        Piece piece;
        bool double_line;
        char ascii;
    };
    // Double and single horizontals stay apart in ASCII as '=' and '-', while corners and tees
    // become '+'. Byte 213 counts as double although only its horizontal arm is.
    const Case cases[] = {
        {201, Piece::upper_left, true, '+'},    {205, Piece::horizontal, true, '='},
        {186, Piece::vertical, true, '|'},      {203, Piece::tee_down, true, '+'},
        {185, Piece::tee_left, true, '+'},      {196, Piece::horizontal, false, '-'},
        {218, Piece::upper_left, false, '+'},   {213, Piece::upper_left, true, '+'},
        {177, Piece::medium_shade, false, '#'}, {254, Piece::block, false, '#'},
        {176, Piece::light_shade, false, '#'},  {223, Piece::block, false, '#'},
        {224, Piece::none, false, 'a'},         {26, Piece::arrow_right, false, '>'},
        {'A', Piece::none, false, 'A'},         {130, Piece::none, false, 'e'},
        {0, Piece::none, false, ' '},
    };
    for (auto c : cases) {
        auto b = static_cast<std::uint8_t>(c.byte);
        EXPECT_EQ(line_piece(b).piece, c.piece) << c.byte;
        EXPECT_EQ(line_piece(b).double_line, c.double_line) << c.byte;
        EXPECT_EQ(ascii_fallback(b), c.ascii) << c.byte;
    }
    for (int b = 0; b < 256; ++b) {
        char a = ascii_fallback(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(a >= 0x20 && a < 0x7F) << b;
    }
}

TEST(Cp437, Utf8TextInThePcCharacterSet) {
    struct Case {
        std::string utf8, pc;
    };
    // Malformed input gives one '?' for each byte, but a well-formed character outside the set
    // gives one '?' in all: five bad bytes make five, a four-byte emoji one. The octal escapes
    // matter, as a hex escape would take in the 'e' after it. The backslash in "?\?(" keeps it
    // from being read as a trigraph.
    const Case cases[] = {
        {"/home/op/FD 2027, North", "/home/op/FD 2027, North"},
        {"Größe été", "Gr\224\341e \202t\202"},
        {"π ≥ ½ ☺ ░", "\xe3 \xf2 \xab \x01 \xb0"},
        {"日本", "??"},                     // no glyph in the set
        {"a\tb\x7f\xc2\x85", "a?b??"},      // control characters
        {"\xff\xc3(\xe2\x82", "?\?(??"},    // not UTF-8: a stray, a cut and a short one
        {"\xc0\xaf\xed\xa0\x80", "?????"},  // overlong, surrogate
        {"\xf0\x9f\x93\xbb", "?"},          // outside the set, but one character
    };
    for (const Case& c : cases) EXPECT_EQ(from_utf8(c.utf8), c.pc) << c.utf8;
    // Every byte's glyph as UTF-8 reads back as the byte; 0 shows as a blank.
    for (int b = 1; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(from_utf8(to_utf8(byte)), byte) << b;
    }
    // The length is given because the zero byte would otherwise end the string after two
    // characters.
    EXPECT_EQ(to_utf8(std::string("\xc9\xcd\0A", 4)), "\u2554\u2550 A");
}

}  // namespace
}  // namespace vt::cp437
