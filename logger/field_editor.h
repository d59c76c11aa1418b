// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The entry of one field: the characters it takes, typed over a line of underscores, with the
// hyphen the band and the class get after their number.
#include <string>

#include "keyboard/key.h"
#include "screen/text_screen.h"

namespace vt {

// The field editor's request and result. Each field starts from a request of its own (a fresh
// `Field{...}`), and the editor takes the hyphen rules out of it as it starts, so no rule
// outlives its field, however the field is left.
struct Field {
    int row = 11, col = 40, max = 8;
    std::string chars{};
    int clock_col = 20;
    bool dash_before_letter = false, dash_after_letter = false;
    std::string text{};
    int pos = 0;
};

// What the editor needs of the screen around the field: its live items and the wait for a key,
// and the tones the keys give.
class FieldSurroundings {
  public:
    virtual ~FieldSurroundings() = default;
    // Before each wait: the running clock in column `clock_col`, the rate display.
    virtual void show_live_items(int clock_col) = 0;
    // The next key, or none when the wait ended without one.
    virtual Key wait_for_key() = 0;
    // A key came, before anything is done with it.
    virtual void key_came() = 0;
    virtual void click() = 0;
    // A key at a full field, or a rub-out that emptied it.
    virtual void limit() = 0;
    // A key the field does not take.
    virtual void refusal() = 0;
};

// The keys every field treats alike, the clock set's too: a rub-out gives the last character's
// cell its "_" back (`emptied` when the field is then empty, a rub-out at an empty field too),
// ENTER ends the entry with what was typed (`entered`).
enum class EditKey { other, rubbed_out, emptied, entered };
EditKey shared_edit_key(Field& f, TextScreen& s, Key k);

// Edits `f` on `s` until ENTER; what was typed is in `f.text`. A field of fewer than 40
// characters takes its letters upper-cased.
void edit_field(Field& f, TextScreen& s, FieldSurroundings& around);

}  // namespace vt
