// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the logger writes its texts: at a place on the screen, the cursor hidden, so that only
// the field being typed into shows one.
#include <string_view>

#include "screen/text_screen.h"

namespace vt {

inline void put_text(TextScreen& s, int row, int col, std::string_view text) {
    s.locate(row, col, true);
    s.print(text);
}

}  // namespace vt
