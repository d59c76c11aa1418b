// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The four double-line frames the screens are built from; each draws in the current colours
// and leaves the cursor after its last character.
#include "screen/text_screen.h"

namespace vt {

namespace cp437 {
inline constexpr char top_left = char(201), top_right = char(187), bottom_left = char(200),
                      bottom_right = char(188), horizontal = char(205), vertical = char(186),
                      tee_down = char(203), tee_right = char(204), tee_left = char(185),
                      arrow_right = char(26), shade = char(177), small_square = char(254);
}

void draw_entry_frame(TextScreen& s);         // rows 9-12, columns 2-79, blanks its inside
void draw_last_contact_frame(TextScreen& s);  // rows 12-15, columns 3-78
void draw_help_frame(TextScreen& s);          // rows 15-24, columns 3-78
void draw_review_frame(TextScreen& s);        // rows 9-24, columns 3-78

}  // namespace vt
