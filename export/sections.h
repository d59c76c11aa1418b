// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Field Day exchange as the sponsor checks it: a class letter A to F and an ARRL or RAC
// section, so a mistyped exchange can be fixed before the log is sent.
#include <string>
#include <string_view>

#include "export/contest_log.h"

namespace vt {

// An ARRL or RAC section abbreviation, or DX; exact upper case.
bool known_section(std::string_view abbreviation);
// One of the Field Day class letters, A to F.
bool known_class_letter(char letter);
// What is wrong with a received class/section as split from its record ("" when nothing):
// `stored` is the field as typed, for the message.
std::string exchange_problem(std::string_view stored, const ClassSection& exchange);
}  // namespace vt
