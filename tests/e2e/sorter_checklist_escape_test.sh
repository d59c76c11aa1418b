#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# On a real terminal, VT-COLOR starts the sort program with SORTVT: its colour question, its
# band question and its printer checklist; ESC there resumes the same contest in VT-MONO with
# nothing printed.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sorter_lib.sh"
e2e_init "$1"

sort_from_logger screens
e2e_keys sort Escape
resumed_in_mono
[ ! -s "$work/sheet.txt" ] || e2e_fail "something was printed"
echo "PASS"
