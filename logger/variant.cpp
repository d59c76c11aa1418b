// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/variant.h"

namespace vt {

Variant color_variant() {
    Variant v;
    v.mono = false;
    v.title = " > > > >   T.O.R.V.E.    F I E L D    D A Y    P R O G R A M   < < < <";
    v.click = {3000, 0.2};
    v.buzz = {400, 5};
    v.limit_is_beep = true;
    v.sort_program = "sort-vt";
    v.program = "VT-COLOR";
    v.screen_segment = 0xB800;
    return v;
}

Variant mono_variant() {
    Variant v;
    v.mono = true;
    v.frame = v.accent = v.note = v.alert = v.heading = 15;
    v.edit_help_text = v.normal;
    v.title = " > > > >   T.O.R.V.E.     F I E L D     D A Y     P R O G R A M   < < < < ";
    v.click = {5000, 0.2};
    v.buzz = {100, 2};
    v.limit_is_beep = false;
    v.limit_tone = {100, 4};
    v.sort_program = "Sort-Vt";
    v.program = "VT-MONO";
    v.screen_segment = 0xB000;
    return v;
}

}  // namespace vt
