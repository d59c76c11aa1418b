#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A printer that takes nothing (a named pipe nobody reads): the sort program's printing frame
# and its message stand while it waits, F1 and F2 act at once, and keys pressed meanwhile do
# not answer the time-out's message, which stays until a key.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

dir=$(e2e_folder)
printf '"Sort Club"\r\n' >"$dir/ClubName.DAT"
printf '"40-SSB.BND"\r\n' >"$dir/PresBand.DAT"
for i in $(seq 1 79); do printf '%-8s2A-ON    12:%02d' "QQ$i" $((i % 60)); done >"$dir/40-SSB.BND"
lp="$dir/lp"
mkfifo "$lp" || e2e_fail "no named pipe"

stall() {  # from the band prompt to the printer that hangs
    e2e_wait sort "Enter Band-Mode for sorting..." && e2e_keys sort Enter
    e2e_wait sort "ENTER> when all of above are OK" && e2e_keys sort Enter
    e2e_wait sort "PRINTER IS EITHER NOT SELECTED OR OUT OF PAPER" 3 || exit 1
    e2e_row sort 21 | grep -qF "$(printf '▒%.0s' $(seq 80))" || e2e_fail "no printing frame"
}

e2e_start sort "$dir" SORT-VT VT_SOUND=off "VT_PRINTER=device:$lp"
e2e_wait sort "Press F1 for Mono screen or F2 for Color screen" && e2e_keys sort x
for key in F2 F1; do
    stall
    e2e_keys sort "$key"
    e2e_wait_gone sort "OUT OF PAPER" 2 || exit 1
    e2e_wait sort "<ENTER> = 40-SSB" 2 || exit 1
done

stall
e2e_type sort "ab"; e2e_keys sort Enter
e2e_wait sort "Printer was not restored before time-out. <ENTER> to quit" 40 || exit 1
sleep 1
e2e_exit_status sort 0.2 >/dev/null && e2e_fail "a key pressed while the printer hung answered the time-out"
e2e_screen sort | grep -qF "Printer was not restored" || e2e_fail "the time-out's message went"
e2e_keys sort Enter
# A printer time-out is a failure: exit status 1, its message on standard error.
[ "$(e2e_exit_status sort)" = 1 ] || e2e_fail "the sort program did not end on the key"
echo "PASS"
