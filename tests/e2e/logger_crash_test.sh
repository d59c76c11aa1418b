#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A few rounds of the crash soak in the test suite.
exec bash "$(dirname "$0")/logger_crash_soak.sh" "$1" 4
