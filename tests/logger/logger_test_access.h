// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The logger's steps the tests try out on their own, outside a run.
#include "logger/logger.h"

namespace vt {

struct LoggerTestAccess {
    static void error_report(Logger& l, const Failure& f) { l.error_report(f); }
};

}  // namespace vt
