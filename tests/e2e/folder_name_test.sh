#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A contest folder whose name holds a comma and a letter outside ASCII ("FD 2027, Nörth"): the
# band listing still names exactly the band files there, in the logger's other-bands table and
# band choices and in the sort program's listing, which shows the folder as it is called.
# Usage: folder_name_test.sh BUILD_DIR
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
dir="$(e2e_folder)/FD 2027, Nörth"
mkdir "$dir" || e2e_fail "no folder $dir"

wait_for() { e2e_wait log "$1" || exit 1; }
contact() {
    e2e_type log "$1"; e2e_keys log Enter
    e2e_type log "$2"; e2e_keys log Enter
}
# Fails unless row N is blank from column C on.
expect_blank_from() {
    local rest
    rest=$(e2e_row log "$1" | cut -c"$2"-)
    [ -z "${rest// /}" ] || { e2e_screen log; e2e_fail "row $1 holds '$rest'"; }
}

e2e_start log "$dir" VT-COLOR LANG=C.UTF-8 VT_SOUND=off VT_PRINTER=none
wait_for "Enter your Clubs Name for the log."
e2e_type log "Test Club"; e2e_keys log Enter
wait_for "Enter Band & Mode for current operation:"
e2e_type log "40ssb"; e2e_keys log Enter
wait_for "F1=Help  F2=Log"
contact qq7xy 5aon
wait_for "QQ7XY               5A-ON"

# A second band: the other-bands table holds 40-SSB, then the total.
e2e_keys log F3
wait_for "Accept as is?" && e2e_keys log Y
wait_for "Enter Band & Mode for current operation:"
e2e_type log "20cw"; e2e_keys log Enter
wait_for "is now logging 20-CW"
contact qq8ab 2aon
wait_for "QQ8AB               2A-ON"
e2e_expect_row log 16 "Other Bands  / Contacts" || exit 1
e2e_expect_row log 17 "40-SSB          1" || exit 1
e2e_expect_row log 18 "Grand Total       2" || exit 1

# The band choices: 40-SSB alone besides the current band.
e2e_keys log F3
wait_for "Accept as is?" && e2e_keys log Y
wait_for "Current choices are:"
e2e_expect_row log 16 "40-SSB       1 Cont." || exit 1
expect_blank_from 17 30
e2e_keys log Enter
wait_for "is now logging 20-CW"

# The sort program's listing of its own: both bands, the total and the folder by its name.
e2e_type log "SORTVT"; e2e_keys log Enter
wait_for "Press F1 for Mono screen or F2 for Color screen" && e2e_keys log x
wait_for "Enter Band-Mode for sorting..."
# (A long temporary folder keeps the end of its name.)
e2e_expect_row log 10 "The Directory in use is ..." || exit 1
e2e_row log 10 | grep -q "FD 2027, Nörth *$" || { e2e_screen log; e2e_fail "folder not shown"; }
e2e_expect_row log 14 "20-CW       1" || exit 1
e2e_expect_row log 15 "40-SSB      1" || exit 1
expect_blank_from 16 30
e2e_expect_row log 17 "Total  =    2" || exit 1
echo "folder name: the listing holds the two bands in a folder called '$(basename "$dir")'"
