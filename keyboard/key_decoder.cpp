// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/key_decoder.h"

namespace vt {
namespace {

constexpr unsigned char esc = 27;

bool between(unsigned char c, unsigned char lo, unsigned char hi) {
    return c >= lo && c <= hi;
}

// Bytes of the UTF-8 character starting at `at`: 0 while unfinished, fewer than the lead byte
// promises when a byte that cannot continue it comes first.
size_t utf8_length(std::string_view b, size_t at) {
    auto lead = static_cast<unsigned char>(b[at]);
    size_t need = between(lead, 0xC2, 0xDF)   ? 2
                  : between(lead, 0xE0, 0xEF) ? 3
                  : between(lead, 0xF0, 0xF4) ? 4
                                              : 1;
    for (size_t k = 1; k < need; ++k) {
        if (at + k >= b.size()) return 0;
        if (!between(static_cast<unsigned char>(b[at + k]), 0x80, 0xBF)) return k;
    }
    return need;
}

// The key of a numbered sequence "ESC [ n ~" (rxvt puts ^ $ @ in place of ~ for modifiers).
int numbered_key(int n) {
    switch (n) {
        case 1:
        case 7:
            return Key::home;
        case 2:
            return Key::insert;
        case 3:
            return Key::del;
        case 4:
        case 8:
            return Key::end;
        case 5:
            return Key::page_up;
        case 6:
            return Key::page_down;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return Key::f1 + n - 11;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return Key::f6 + n - 17;
        case 23:
            return Key::f11;
        case 24:
            return Key::f12;
        default:
            return Key::unknown;
    }
}

// Arrows, Home, End and F1-F4 by the final letter, as xterm sends them in either mode.
int lettered_key(char fin) {
    switch (fin) {
        case 'A':
        case 'a':
            return Key::up;
        case 'B':
        case 'b':
            return Key::down;
        case 'C':
        case 'c':
            return Key::right;
        case 'D':
        case 'd':
            return Key::left;
        case 'H':
            return Key::home;
        case 'F':
            return Key::end;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return Key::f1 + (fin - 'P');
        default:
            return Key::unknown;
    }
}

// The keypad in application mode: ESC O p .. y are the digits, ESC O M is ENTER.
int keypad_key(char fin) {
    if (fin >= 'p' && fin <= 'y') return '0' + (fin - 'p');
    static constexpr std::string_view from = "jklmnoXM", to = "*+,-./=\r";
    auto at = from.find(fin);
    return at == std::string_view::npos ? Key::unknown : static_cast<unsigned char>(to[at]);
}

}  // namespace

void KeyDecoder::add(std::string_view sequence, int code) {
    if (sequence.size() >= 2 && static_cast<unsigned char>(sequence[0]) == esc)
        table_[std::string(sequence)] = code;
}

void KeyDecoder::feed(std::string_view bytes) {
    buf_.append(bytes);
}

size_t KeyDecoder::sequence_length() const {
    std::string_view b = buf_;
    auto c0 = static_cast<unsigned char>(b[0]);
    if (c0 >= 0x80) return utf8_length(b, 0);
    if (c0 != esc) return 1;
    if (b.size() == 1) return 0;
    auto c1 = static_cast<unsigned char>(b[1]);
    if (c1 == '[' || c1 == 'O') {
        if (c1 == '[' && b.size() >= 3 && b[2] == '[') return b.size() >= 4 ? 4 : 0;  // console
        for (size_t i = 2; i < b.size(); ++i) {
            auto c = static_cast<unsigned char>(b[i]);
            // Parameters and intermediates go on; '$' ends rxvt's shifted keys.
            bool goes_on = c1 == '['
                               ? between(c, 0x30, 0x3F) || (between(c, 0x20, 0x2F) && c != '$')
                               : between(c, '0', '9') || c == ';';
            if (goes_on) continue;
            if (between(c, 0x40, 0x7E) || c == '$') return i + 1;
            return i;  // broken off: what came so far is one key
        }
        return 0;
    }
    // ESC before a control byte or another ESC: the ESC key, then that byte by itself.
    if (c1 == esc || c1 < 0x20 || c1 == 0x7F) return 1;
    if (c1 < 0x80) return 2;
    size_t n = utf8_length(b, 1);
    return n == 0 ? 0 : 1 + n;
}

int KeyDecoder::decode_escape(std::string_view seq) const {
    if (auto it = table_.find(seq); it != table_.end()) return it->second;
    if (seq.size() == 2) return between(seq[1], '1', '7') ? Key::f1 + (seq[1] - '1') : Key::unknown;
    char fin = seq.back();
    if (seq[1] == '[' && seq[2] == '[') {
        return between(fin, 'A', 'E') ? Key::f1 + (fin - 'A') : Key::unknown;
    }
    std::string_view params = seq.substr(2, seq.size() - 3);
    // The first parameter names the key; what follows a ';' is the modifier, which we ignore.
    int first = -1;
    for (char c : params.substr(0, params.find(';'))) {
        if (!between(c, '0', '9')) return Key::unknown;
        first = (first < 0 ? 0 : first * 10) + (c - '0');
        if (first > 9999) return Key::unknown;
    }
    if (seq[1] == '[') {
        if (fin == '~' || fin == '^' || fin == '$' || fin == '@') return numbered_key(first);
        if (first > 1) return Key::unknown;  // a report, not a key
        return lettered_key(fin);
    }
    int k = lettered_key(fin);
    return k != Key::unknown ? k : keypad_key(fin);
}

std::optional<Key> KeyDecoder::next(bool expired) {
    if (buf_.empty()) return std::nullopt;
    size_t len = sequence_length();
    if (len == 0) {
        if (!expired) return std::nullopt;
        len = buf_.size();
    }
    std::string seq = buf_.substr(0, len);
    buf_.erase(0, len);
    auto c0 = static_cast<unsigned char>(seq[0]);
    if (c0 == esc) return Key{len == 1 ? Key::escape : decode_escape(seq)};
    if (c0 >= 0x80 || c0 == 0) return Key{Key::unknown};
    if (c0 == '\r' || c0 == '\n') return Key{Key::enter};
    if (c0 == 127) return Key{Key::backspace};
    return Key{c0};
}

}  // namespace vt
