#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The sort program's work-sheet file on a disk that fills up while the report is written: the
# fault is told on the screen while it lasts, and once there is room again the report goes on
# where it stopped, so the file holds it exactly once, whole, as printed on a disk with room.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
work=$(e2e_folder)
disk=$(e2e_folder)
mount -t tmpfs -o size=16k tmpfs "$disk" 2>/dev/null || { echo "cannot mount a tmpfs: skipped"; exit 77; }
e2e_at_exit 'umount -l "$disk" 2>/dev/null'

printf '"Sort Club"\r\n' >"$work/ClubName.DAT"
printf '"40-SSB.BND"\r\n' >"$work/PresBand.DAT"
for i in $(seq 1 79); do printf '%-8s2A-ON    12:%02d' "QQ$i" $((i % 60)); done >"$work/40-SSB.BND"

print_report() {  # NAME SHEET: prints the log to the work-sheet file SHEET up to the menu
    e2e_start "$1" "$work" SORT-VT VT_SOUND=off "VT_PRINTER=file:$2"
    e2e_wait "$1" "Press F1 for Mono screen or F2 for Color screen" && e2e_keys "$1" x
    e2e_wait "$1" "Enter Band-Mode for sorting..." && e2e_keys "$1" Enter
    e2e_wait "$1" "ENTER> when all of above are OK" && e2e_keys "$1" Enter
}

print_report clean "$work/clean.txt"
e2e_wait clean "79 Contacts printed" || exit 1
e2e_keys clean 2
[ "$(e2e_exit_status clean)" = 0 ] || e2e_fail "the clean print did not end well"
size=$(stat -c %s "$work/clean.txt")
[ "$size" -gt 4096 ] || e2e_fail "the report ($size bytes) is too small to fill the disk"

# One page of the disk left: the report stops in the middle.
dd if=/dev/zero of="$disk/filler" bs=4k count=3 2>/dev/null
print_report full "$disk/sheet.txt"
e2e_wait full "PRINTER IS EITHER NOT SELECTED OR OUT OF PAPER" || exit 1
e2e_wait full "/sheet.txt: disk full.  Trying again every second." || exit 1
sleep 2
e2e_screen full | grep -qF "Contacts printed" && e2e_fail "told as printed on a full disk"
rm -f "$disk/filler"
e2e_wait full "79 Contacts printed" || exit 1
e2e_screen full | grep -qF "OUT OF PAPER" && e2e_fail "the fault is still told"
e2e_keys full 2
[ "$(e2e_exit_status full)" = 0 ] || e2e_fail "the sort program did not end well"
cmp -s "$work/clean.txt" "$disk/sheet.txt" || {
    diff <(tr -d '\r' <"$work/clean.txt") <(tr -d '\r' <"$disk/sheet.txt") | head -20
    e2e_fail "the report in the file is not the report"
}
echo "PASS"
