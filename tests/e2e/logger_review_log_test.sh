#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# LOG lists the contacts from the one asked for down to the first, in both builds, then tells
# the end of the file; a key goes back to the main screen.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/review_lib.sh"
e2e_init "$1"

for program in VT-COLOR VT-MONO; do
    review_start log "$program" || exit 1
    e2e_expect_screen log "main-$program" || exit 1
    e2e_type log "LOG"; e2e_keys log Enter
    e2e_wait log "Enter start point for log display or <ENTER> for all" || exit 1
    e2e_expect_screen log "start-point-$program" || exit 1
    e2e_type log "5"; e2e_keys log Enter
    e2e_wait log "END of FILE.  Press any key to continue" || exit 1
    e2e_expect_screen log "from-5-$program" || exit 1
    e2e_keys log Enter
    e2e_wait_gone log "END of FILE" || exit 1
    e2e_wait log "Call Sign" || exit 1
    e2e_expect_screen log "main-$program" || exit 1
    e2e_kill log
done
echo "logger review by LOG: both builds passed"
