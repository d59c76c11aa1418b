// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The machine the programs run on, as one bundle: the real side on a Linux terminal, the fake
// side in tests.
#include "clock/clock.h"
#include "keyboard/key.h"
#include "logfiles/contest_dir.h"
#include "logfiles/folder_access.h"
#include "platform/programs.h"
#include "platform/rig.h"
#include "printer/printer.h"
#include "screen/display.h"
#include "screen/text_screen.h"
#include "speaker/speaker.h"

namespace vt {

struct Platform {
    TextScreen& screen;
    Display& display;
    Keyboard& keyboard;
    Speaker& speaker;
    Clock& clock;
    Printer& printer;
    ContestDir& dir;
    Programs& programs;
    // The radio, when a setting names one.
    Rig* rig = nullptr;
    // The folders of other laptops' replicas (a club's other stations), read only.
    const FolderAccess& folders = real_folders();
};

}  // namespace vt
