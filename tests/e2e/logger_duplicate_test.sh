#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A call already logged on the band, in both builds, whether it came from the band file or was
# logged a moment ago: the duplicate is told until ENTER and is not written.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

for program in VT-COLOR VT-MONO; do
    dir=$(e2e_folder)
    e2e_contest "$dir" "Test Radio Club" 40-SSB 43200 QQ1AB 2A-ON 12:00
    e2e_start_resumed log "$dir" "$program" "$(e2e_noon)" || exit 1
    e2e_type log "QQ7XY"; e2e_keys log Enter
    e2e_type log "5AON"; e2e_keys log Enter
    e2e_wait log "QQ7XY               5A-ON" || exit 1
    for call in QQ1AB QQ7XY; do
        e2e_type log "$call"; e2e_keys log Enter
        e2e_wait log "PRESS <ENTER> TO CONTINUE" || exit 1
        e2e_expect_screen log "duplicate-$call-$program" || exit 1
        e2e_keys log Enter
        e2e_wait_gone log "PRESS <ENTER> TO CONTINUE" || exit 1
        e2e_expect_screen log "after-$program" || exit 1
        [ "$(stat -c %s "$dir/40-SSB.BND")" = 44 ] || e2e_fail "$program: the duplicate $call was written"
    done
    e2e_kill log
done
echo "logger duplicate: both builds passed"
