#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# F6 kills the last contact, in both builds: it is gone from the screen and the band file, the
# next contact has its number, it stays killed after a restart, and its call is logged again
# without a duplicate.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/review_lib.sh"
e2e_init "$1"

for program in VT-COLOR VT-MONO; do
    review_start log "$program" || exit 1
    e2e_keys log F6
    e2e_wait log "DELETE Y/N" || exit 1
    e2e_expect_screen log "delete-$program" "DELETE Y/N" || exit 1
    e2e_type log "Y"
    e2e_wait log "QQ11" || exit 1
    e2e_expect_screen log "killed-$program" || exit 1
    [ "$(stat -c %s "$dir/20-CW.BND")" = 242 ] || e2e_fail "$program: the killed record is in the file"
    e2e_kill log

    e2e_start log "$dir" "$program" VT_SOUND=off VT_PRINTER=none "$(e2e_noon)"
    e2e_resumed log || exit 1
    e2e_expect_screen log "killed-$program" || exit 1
    e2e_type log "QQ12"; e2e_keys log Enter
    e2e_type log "3AON"; e2e_keys log Enter
    e2e_wait log "QQ12                3A-ON" || exit 1
    e2e_expect_screen log "logged-again-$program" || exit 1
    e2e_kill log
done
echo "logger kill: both builds passed"
