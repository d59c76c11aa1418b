// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text helpers every layer uses on names and fields, in ASCII only: a call sign, a file name or
// a section is never anything else.
#include <cstddef>
#include <string>
#include <string_view>

namespace vt {

// Equal when upper-cased.
bool iequals(std::string_view a, std::string_view b);
std::string to_upper(std::string_view s);
// Blank-filled to `width`, cut when longer.
std::string fit(std::string_view text, size_t width);

}  // namespace vt
