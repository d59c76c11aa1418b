// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/shown_text.h"

#include <cstdio>
#include <cstring>

namespace vt {

namespace {

void escape_byte(std::string& out, unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", c);
    out += buf;
}

// The length of the UTF-8 sequence of a printable character at the start of `s` (a code point
// from U+00A0 on, no surrogate, no overlong form), or 0.
size_t printable_utf8(std::string_view s) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    auto follows = [&](size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
    unsigned char b = byte(0);
    size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (n == 0) return 0;
    for (size_t i = 1; i < n; ++i)
        if (!follows(i)) return 0;
    unsigned cp = b & (0xFF >> (n + 1));
    for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (byte(i) & 0x3F);
    static const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (cp < 0xA0) return 0;  // the C1 controls, which some terminals obey as ESC sequences
    return n;
}

}  // namespace

std::string shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\\\";
            ++i;
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
        } else if (size_t n = c >= 0x80 ? printable_utf8(text.substr(i)) : 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            escape_byte(out, c);
            ++i;
        }
    }
    return out;
}

std::string shown_ascii(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\\')
            out += "\\\\";
        else if (c >= 0x20 && c < 0x7F)
            out += ch;
        else
            escape_byte(out, c);
    }
    return out;
}

std::string reason(int err) {
    return std::strerror(err);
}

}  // namespace vt
