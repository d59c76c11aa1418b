#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# END asks before it quits, in both builds; Y ends the program with status 0, and the next
# start resumes the contest where it was.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

for program in VT-COLOR VT-MONO; do
    dir=$(e2e_folder)
    e2e_contest "$dir" "Test Radio Club" 40-SSB 43200 QQ1AB 2A-ON 12:00
    e2e_start_resumed log "$dir" "$program" "$(e2e_noon)" || exit 1
    e2e_type log "END"; e2e_keys log Enter
    e2e_wait log "Quit and Exit to DOS Y/N" || exit 1
    e2e_expect_screen log "quit-$program" || exit 1
    e2e_type log "y"
    status=$(e2e_exit_status log)
    [ "$status" = 0 ] || { e2e_screen log; e2e_fail "$program did not end cleanly: $status"; }
    e2e_kill log

    e2e_start log "$dir" "$program" VT_SOUND=off VT_PRINTER=none "$(e2e_noon)"
    e2e_resumed log || exit 1
    e2e_expect_screen log "resumed-$program" || exit 1
    e2e_kill log
done
echo "logger quit: both builds passed"
