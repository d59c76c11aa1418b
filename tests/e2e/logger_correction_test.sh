#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A search by *CALL finds the contact and corrects it, in both builds: the call kept with
# ENTER, the class/section changed, the record rewritten in its place.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/review_lib.sh"
e2e_init "$1"

for program in VT-COLOR VT-MONO; do
    review_start log "$program" || exit 1
    e2e_type log "*11"; e2e_keys log Enter
    e2e_wait log "Match to <" || exit 1
    e2e_expect_screen log "match-$program" || exit 1
    e2e_type log "Y"
    e2e_wait log "Enter change" || exit 1
    e2e_expect_screen log "change-$program" || exit 1
    e2e_keys log Enter
    e2e_type log "2BQC"; e2e_keys log Enter
    e2e_wait_gone log "Enter change" || exit 1
    e2e_wait log "Call Sign" || exit 1
    e2e_expect_screen log "corrected-$program" || exit 1
    rec=$(dd if="$dir/20-CW.BND" bs=22 skip=10 count=1 2>/dev/null)
    [ "$rec" = "QQ11    2B-QC    10:11" ] || e2e_fail "$program: corrected record is '$rec'"
    [ "$(stat -c %s "$dir/20-CW.BND")" = 264 ] || e2e_fail "$program: the correction changed the file's length"
    e2e_kill log
done
echo "logger correction: both builds passed"
