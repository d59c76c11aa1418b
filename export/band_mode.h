// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The band-mode names live with the log files, where the logger reads them too.
#include "logfiles/band_mode.h"
