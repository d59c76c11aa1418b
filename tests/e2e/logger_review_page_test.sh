#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# F2 shows a page of the last ten contacts, in both builds; ESC goes back to the main screen.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/review_lib.sh"
e2e_init "$1"

for program in VT-COLOR VT-MONO; do
    review_start log "$program" || exit 1
    e2e_keys log F2
    e2e_wait log "Press any key to continue, <ESC> to quit" || exit 1
    e2e_expect_screen log "page-$program" || exit 1
    e2e_keys log Escape
    e2e_wait_gone log "Press any key to continue, <ESC> to quit" || exit 1
    e2e_wait log "Call Sign" || exit 1
    e2e_expect_screen log "main-$program" || exit 1
    e2e_kill log
done
echo "logger review by F2: both builds passed"
