// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the cell model is shown: the real side draws the changed cells on the terminal.
#include "screen/text_screen.h"

namespace vt {

class Display {
  public:
    virtual ~Display() = default;
    // Shows the model; called just before the program waits for a key.
    virtual void refresh(const TextScreen& screen) = 0;
};

class NoDisplay : public Display {
  public:
    void refresh(const TextScreen&) override {}
};

}  // namespace vt
