#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The sort program prints the sorted report to the work sheet; choice 3 of its closing menu
# resumes the contest in VT-MONO.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sorter_lib.sh"
e2e_init "$1"

sort_from_logger
e2e_keys sort Enter
e2e_wait sort "Contacts printed" || exit 1
e2e_expect_screen sort printed || exit 1
e2e_keys sort 3
resumed_in_mono
grep -qF "Total contacts logged = 3 " "$work/sheet.txt" || e2e_fail "no report"
grep -qF "(AA) section" "$work/sheet.txt" || e2e_fail "report not sorted"
echo "PASS"
