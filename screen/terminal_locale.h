// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the operator's locale (as set at start) says about the terminal's characters.

namespace vt {

// The terminal takes UTF-8: the PC glyphs go out as Unicode, not as their stand-ins.
bool locale_is_utf8();

}  // namespace vt
