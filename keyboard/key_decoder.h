// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns the bytes a terminal sends into keys: ENTER, BACKSPACE, a lone ESC after a short
// delay, function and cursor keys of the xterm, rxvt, vt220 and Linux-console families, and
// ESC with a digit 1-7 as F1-F7 for desktop terminals that keep the function keys for
// themselves. Pure: the caller says when the ESC delay has run out.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "keyboard/key.h"

namespace vt {

class KeyDecoder {
  public:
    // Adds or replaces the key of one escape sequence (what terminfo says the terminal sends).
    // Only sequences that start with ESC are taken; a single byte is decoded by the fixed rules.
    void add(std::string_view sequence, int code);
    void feed(std::string_view bytes);
    // The next whole key fed so far. With `expired` (no byte has come for the ESC delay) an
    // unfinished sequence is taken as it stands: a lone ESC is the ESC key, anything else one
    // unknown key.
    std::optional<Key> next(bool expired = false);
    // Bytes are held that may still become part of a longer key.
    bool partial() const { return !buf_.empty(); }

  private:
    // Length of the escape or UTF-8 sequence at the front, 0 while it is unfinished.
    size_t sequence_length() const;
    int decode_escape(std::string_view seq) const;
    std::map<std::string, int, std::less<>> table_;
    std::string buf_;
};

}  // namespace vt
