#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# F5 switches the sound off and on again, in both builds, and row 25 tells which.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

for program in VT-COLOR VT-MONO; do
    dir=$(e2e_folder)
    e2e_contest "$dir" "Test Radio Club" 40-SSB 43200 QQ1AB 2A-ON 12:00
    e2e_start_resumed log "$dir" "$program" "$(e2e_noon)" || exit 1
    e2e_keys log F5
    e2e_wait log "F5 Sound|OFF" || exit 1
    e2e_expect_screen log "off-$program" || exit 1
    e2e_keys log F5
    e2e_wait log "F5 Sound|ON" || exit 1
    e2e_kill log
done
echo "logger sound key: both builds passed"
