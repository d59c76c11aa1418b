#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# DOC with no operator's guide anywhere: row 25 says so and the contest starts again from the
# title block, as after the guide, with the start-up questions asked again.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

for program in VT-COLOR VT-MONO; do
    # The program alone in a folder of its own: no guide beside it either.
    bin=$(e2e_folder)
    cp "$E2E_BUILD/$program" "$bin/"
    dir=$(e2e_folder)
    e2e_contest "$dir" "Doc Club" 40-SSB 3600 QQ1 5A-ON 10:00
    e2e_start_resumed log "$dir" "$bin/$program" || exit 1
    e2e_wait log "Call Sign" || exit 1
    e2e_type log "DOC"; e2e_keys log Enter
    e2e_wait log "PRINTER connected" || exit 1
    e2e_expect_row log 25 "Vantrel.DOC, the operator's guide, is not in this folder nor beside the program" || exit 1
    e2e_expect_row log 1 "F I E L D" || exit 1
    e2e_keys log Enter
    e2e_wait log "clocks time correct" || exit 1
    e2e_keys log Enter
    e2e_wait log "Call Sign" || exit 1
    e2e_wait log "F1=Help" || exit 1
    e2e_expect_row log 11 "      2  " || exit 1
    [ -e "$dir/err-log.dat" ] && e2e_fail "$program: a missing guide was taken for a program error"
    e2e_kill log
done
echo "logger doc missing: both builds passed"
