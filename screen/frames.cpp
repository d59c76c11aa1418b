// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/frames.h"

#include <string>

namespace vt {

using namespace cp437;

// `inner` leaves out the two corners: from column 2 with 76 inside, the right corner stands in
// column 79.
static void edge(TextScreen& s, int row, int col, char left, int inner, char right) {
    s.locate(row, col);
    std::string line(1, left);
    line.append(inner, horizontal);
    line += right;
    s.print(line);
}

// Both end rows are included, and what stands between the two columns is left as it was.
static void sides(TextScreen& s, int from, int to, int left, int right) {
    for (int r = from; r <= to; ++r) {
        s.locate(r, left);
        s.print(std::string(1, vertical));
        s.locate(r, right);
        s.print(std::string(1, vertical));
    }
}

void draw_entry_frame(TextScreen& s) {
    edge(s, 9, 2, top_left, 76, top_right);
    for (int r = 10; r <= 11; ++r) {
        s.locate(r, 2);
        s.print(std::string(1, vertical));
        // This step blanks the inside, which sides() would leave alone.
        s.advance_to_column(79);
        s.print(std::string(1, vertical));
    }
    edge(s, 12, 2, bottom_left, 76, bottom_right);
}

// Row 12 is also the entry frame's bottom edge: drawn after it, the tees join the two, drawn
// before, they are overwritten.
void draw_last_contact_frame(TextScreen& s) {
    edge(s, 12, 3, tee_down, 74, tee_down);
    sides(s, 13, 14, 3, 78);
    edge(s, 15, 3, bottom_left, 74, bottom_right);
}

// The tees in row 15 likewise replace the last contact frame's bottom corners.
void draw_help_frame(TextScreen& s) {
    edge(s, 15, 3, tee_right, 74, tee_left);
    sides(s, 16, 23, 3, 78);
    edge(s, 24, 3, bottom_left, 74, bottom_right);
}

void draw_review_frame(TextScreen& s) {
    edge(s, 9, 3, top_left, 74, top_right);
    sides(s, 10, 23, 3, 78);
    edge(s, 24, 3, bottom_left, 74, bottom_right);
}

}  // namespace vt
