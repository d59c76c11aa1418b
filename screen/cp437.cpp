// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/cp437.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace vt::cp437 {
namespace {

// Bytes 0-31 and 128-255; 32-126 are ASCII and 127 is the house.
constexpr std::array<char32_t, 32> low = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// Indexed by byte minus 128, so 0x82 is entry 2, U+00E9. No glyph here is below U+00A0, which fits
// the lower limit of the lookup in from_utf8.
constexpr std::array<char32_t, 128> high = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

constexpr std::string_view ascii_low = " oo****oooo*****><|!PS-|^v><L-^v";
constexpr std::string_view ascii_high =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--?"
    "?!<>###|++++++|+++++"
    "++++-++++++++=+++++++++++++#####aBGpSsutFOOd8fen=+><()/~o..vn2# ";
static_assert(ascii_low.size() == 32 && ascii_high.size() == 128);

}  // namespace

char32_t to_unicode(std::uint8_t b) {
    if (b < 32) return low[b];
    if (b < 127) return b;
    if (b == 127) return U'\u2302';
    return high[b - 128];
}

// Shape and doubling are told apart: 0xDA and 0xC9 are both upper_left, but only 0xC9 has
// double_line set. A terminal with single lines only can go by the piece alone.
LinePiece line_piece(std::uint8_t b) {
    using P = Piece;
    // 0xB0-0xDF: shades, then the single, double and mixed box lines.
    static constexpr std::array<P, 48> box = {
        P::light_shade, P::medium_shade, P::medium_shade, P::vertical,    P::tee_left,
        P::tee_left,    P::tee_left,     P::upper_right,  P::upper_right, P::tee_left,
        P::vertical,    P::upper_right,  P::lower_right,  P::lower_right, P::lower_right,
        P::upper_right, P::lower_left,   P::tee_up,       P::tee_down,    P::tee_right,
        P::horizontal,  P::cross,        P::tee_right,    P::tee_right,   P::lower_left,
        P::upper_left,  P::tee_up,       P::tee_down,     P::tee_right,   P::horizontal,
        P::cross,       P::tee_up,       P::tee_up,       P::tee_down,    P::tee_down,
        P::lower_left,  P::lower_left,   P::upper_left,   P::upper_left,  P::cross,
        P::cross,       P::lower_right,  P::upper_left,   P::block,       P::block,
        P::block,       P::block,        P::block};
    // The bytes among 0xB0-0xDF drawn with a single line only.
    static constexpr std::string_view single = "\xB3\xB4\xBF\xC0\xC1\xC2\xC3\xC4\xC5\xD9\xDA";
    if (b >= 0xB0 && b <= 0xDF) {
        P p = box[b - 0xB0];
        // Shades and blocks are not in `single` either, so without this test 0xDB would count as a
        // double line.
        bool is_line = p != P::light_shade && p != P::medium_shade && p != P::block;
        bool is_single = single.find(static_cast<char>(b)) != std::string_view::npos;
        return {p, is_line && !is_single};
    }
    // A solid triangle shares the piece of the arrow that points its way: 0x1E and 0x18 both give
    // arrow_up.
    switch (b) {
        case 0x18:
        case 0x1E:
            return {P::arrow_up, false};
        case 0x19:
        case 0x1F:
            return {P::arrow_down, false};
        case 0x1A:
        case 0x10:
            return {P::arrow_right, false};
        case 0x1B:
        case 0x11:
            return {P::arrow_left, false};
        case 0xFE:
            return {P::block, false};
        default:
            // Piece::none says that no piece fits; the renderer then turns to ascii_fallback.
            return {};
    }
}

char ascii_fallback(std::uint8_t b) {
    if (b < 32) return ascii_low[b];
    if (b < 127) return static_cast<char>(b);
    if (b == 127) return '^';
    return ascii_high[b - 128];
}

void append_utf8(std::string& out, std::uint8_t byte) {
    // Every glyph of the set is in the Basic Multilingual Plane: three bytes at most.
    const char32_t c = to_unicode(byte);
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Two bytes, five bits then six: 0x82 is U+00E9 and becomes C3 A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Three bytes, four bits then six and six: 0xC9 is U+2554 and becomes E2 95 94.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string to_utf8(std::string_view bytes) {
    std::string out;
    // Enough for plain ASCII only; other glyphs take two or three bytes and the string grows as
    // needed.
    out.reserve(bytes.size());
    for (char b : bytes) append_utf8(out, static_cast<std::uint8_t>(b));
    return out;
}

std::string from_utf8(std::string_view text) {
    // The glyphs of bytes 1-255 sorted, each with its byte.
    static const auto glyphs = [] {
        // Byte 0 is left out because its glyph is the space, which belongs to byte 32.
        std::array<std::pair<char32_t, std::uint8_t>, 255> t{};
        for (int b = 1; b < 256; ++b)
            t[b - 1] = {to_unicode(static_cast<std::uint8_t>(b)), static_cast<std::uint8_t>(b)};
        std::sort(t.begin(), t.end());
        return t;
    }();
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The count of continuation bytes. 0xC0 and 0xC1 could only start overlong forms and 0xF5
        // upward would pass U+10FFFF, so they get 0, as a stray continuation byte does.
        const int extra = lead >= 0xC2 && lead <= 0xDF   ? 1
                          : lead >= 0xE0 && lead <= 0xEF ? 2
                          : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                         : 0;
        // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three extra
        // bytes.
        char32_t cp = extra > 0 ? lead & (0x3F >> extra) : lead;
        size_t n = 1;
        bool whole = lead < 0x80 || extra > 0;
        for (; whole && n <= static_cast<size_t>(extra); ++n) {
            // Past the end a 0 is read instead, which is no continuation byte, so a sequence cut
            // short fails like a broken one.
            const auto c = i + n < text.size() ? static_cast<unsigned char>(text[i + n]) : 0;
            if ((c & 0xC0) != 0x80) {
                whole = false;
            } else {
                cp = (cp << 6) | (c & 0x3F);
            }
        }
        // Overlong forms and surrogates are not UTF-8 either.
        static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
        // E0 80 80 decodes to 0, below the 0x800 that three bytes must reach, and ED A0 80 to the
        // surrogate U+D800; both are refused.
        if (whole && (cp < least[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
            whole = false;
        if (!whole) {
            out += '?';
            i += 1;
            continue;
        }
        i += n;
        // Control characters and 0x7F go on to the lookup, find no glyph and become '?'.
        if (cp >= 0x20 && cp < 0x7F) {
            out += static_cast<char>(cp);
            continue;
        }
        // Bytes in the table start at 1, so a pair with byte 0 sorts before any entry of the same
        // code point and the search lands on it.
        auto it = std::lower_bound(glyphs.begin(), glyphs.end(),
                                   std::pair<char32_t, std::uint8_t>{cp, 0});
        // U+00E9 gives 0x82, while an 'e' followed by a combining accent gives "e?". The result
        // can hold bytes below 32, as U+263A gives 1.
        const bool shown = it != glyphs.end() && it->first == cp && cp >= 0xA0;
        out += shown ? static_cast<char>(it->second) : '?';
    }
    return out;
}

}  // namespace vt::cp437
