#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One contact, in both builds: typed in lower case, it is on the main screen in capitals with
# the next contact number, and in the band file as one record with the time of day.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

for program in VT-COLOR VT-MONO; do
    dir=$(e2e_folder)
    e2e_contest "$dir" "Test Radio Club" 40-SSB 43200
    e2e_start_resumed log "$dir" "$program" "$(e2e_noon)" || exit 1
    e2e_type log "qq7xy"; e2e_keys log Enter
    e2e_type log "5aon"; e2e_keys log Enter
    e2e_wait log "QQ7XY               5A-ON" || exit 1
    e2e_expect_screen log "logged-$program" || exit 1
    [ "$(cat "$dir/40-SSB.BND")" = "QQ7XY   5A-ON    12:00" ] ||
        e2e_fail "$program: the band file holds '$(cat "$dir/40-SSB.BND")'"
    e2e_kill log
done
echo "logger one contact: both builds passed"
