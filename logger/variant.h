// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything that differs between the colour build and the monochrome build, as data.
#include <string>

namespace vt {

struct Tone {
    int hz;
    double ticks;
};

struct Variant {
    bool mono = false;
    // Colour roles, filled once at start. `alert` and `note` are text colours too (the
    // monochrome build's bars are reverse video instead).
    int background = 0, normal = 7, bright = 15, frame = 13, accent = 11, note = 10, alert = 12;
    int heading = 14;         // headings on the background
    int edit_help_text = 15;  // the explanation of the edit help screen
    std::string title;
    Tone click, buzz;
    bool limit_is_beep = true;  // else `limit_tone`, silenced with the sound
    Tone limit_tone{100, 4};
    std::string sort_program;
    std::string program;  // the name the folder lock shows to a second logger
    int screen_segment = 0xB800;
};

Variant color_variant();
Variant mono_variant();

}  // namespace vt
