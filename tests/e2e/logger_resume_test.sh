#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A start in a folder with a contest in progress, in both builds: the printer and the clock
# questions, then the main screen with the club, the band, the next contact number and the
# last contact.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

for program in VT-COLOR VT-MONO; do
    dir=$(e2e_folder)
    e2e_contest "$dir" "Test Radio Club" 40-SSB 43200 QQ7XY 5A-ON 12:00
    e2e_listing "$dir"
    e2e_start log "$dir" "$program" VT_SOUND=off VT_PRINTER=none "$(e2e_noon)"
    e2e_wait log "Do you have a PRINTER connected?  Y/N=<ENTER>" || exit 1
    e2e_expect_screen log "printer-$program" || exit 1
    e2e_keys log Enter
    e2e_wait log "Is the clocks time correct??   N/Y=<ENTER>" || exit 1
    e2e_expect_screen log "clock-$program" || exit 1
    e2e_keys log Enter
    e2e_wait log "QQ7XY               5A-ON" || exit 1
    e2e_expect_screen log "main-$program" || exit 1
    e2e_kill log
done
echo "logger resume: both builds passed"
