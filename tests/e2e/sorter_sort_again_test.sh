#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Choice 1 of the sort program's closing menu starts it again from its colour question; END at
# its band question ends it with status 0.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sorter_lib.sh"
e2e_init "$1"

sort_from_logger
e2e_keys sort Enter
e2e_wait sort "Contacts printed" && e2e_keys sort 1
e2e_wait sort "Press F1 for Mono screen or F2 for Color screen" || exit 1
e2e_expect_screen sort colour-question-again || exit 1
e2e_keys sort x
e2e_wait sort "Enter Band-Mode for sorting..." && e2e_type sort "end" && e2e_keys sort Enter
status=$(e2e_exit_status sort)
[ "$status" = 0 ] || { e2e_screen sort; e2e_fail "END gave exit status '$status'"; }
echo "PASS"
