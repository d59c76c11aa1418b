// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Number patterns shared by both programs' screens and printouts.
#include <string>

namespace vt {

// Right-aligned in `width` places, rounded to a whole number, with a comma between thousands
// ("####," is width 5, "#####," width 6, "#,###" width 5). A number too wide for its places is
// written whole with a "%" in front, the way the patterns have always shown an overflow.
std::string using_commas(double value, int width);
// Right-aligned in `width` places without separators ("####").
std::string using_plain(double value, int width);
// A plain number: a blank for the sign place, the digits, a blank after.
std::string plain_number(double value);
// Two digits with a leading zero.
std::string two_digits(int value);
// Round half to even, as the screens centre texts.
long round_half_even(double value);
// Where a text of `len` characters starts to stand centred on an 80-column row or printed line.
int centred_column(int len);

}  // namespace vt
