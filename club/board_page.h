// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The board's one page: its markup, style and script in the program, nothing fetched from
// elsewhere (the field has no internet).
#include <string>
#include <string_view>

namespace vt {

// The page with the club's name in its title, escaped.
std::string board_page(std::string_view club_name);
// The Content-Security-Policy sent with it: the page's own origin, and its inline style and
// script by their hashes, nothing else.
const std::string& board_content_policy();

}  // namespace vt
