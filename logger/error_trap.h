// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The error trap's rules, in the order they are tested.
namespace vt {

enum class TrapRule {
    missing_file = 1,          // 53: the club name screen
    clock_refused = 2,         // 5 after the clock set: the clock set again
    overflow = 3,              // 6: the call-sign prompt again
    printer_test_timeout = 4,  // 24 in the printer test: printer off, go on
    printer_timeout = 5,       // 24 elsewhere: printer off, reload
    printer_fault = 6,         // 25, 27: message, key, the same item again
    program_error = 7,         // the error report
};

enum class ErrorRegion;
TrapRule trap_rule(int code, ErrorRegion region);

}  // namespace vt
