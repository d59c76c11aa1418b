#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A full disk while recording: no crash report, the entry stays, row 25 says what happened,
# nothing partial is in the band file, no other key than ENTER or ESC answers (F1 helps),
# ESC's drop is said, and ENTER logs the contact once there is room.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
dir=$(e2e_folder)
mount -t tmpfs -o size=64k tmpfs "$dir" 2>/dev/null || { echo "cannot mount a tmpfs: skipped"; exit 77; }
e2e_at_exit 'umount -l "$dir" 2>/dev/null'
printf '"Disk Club"\r\n' >"$dir/ClubName.DAT"
printf '"40-SSB.BND"\r\n' >"$dir/PresBand.DAT"
printf '43200\r\n' >"$dir/StarTime.DAT"
# 186 contacts end 4 bytes short of a page: the next one needs a page the full disk lacks.
for i in $(seq 100 285); do printf 'QA%-6s1A-ON    10:00' "$i"; done >"$dir/40-SSB.BND"
first=$(cat "$dir/40-SSB.BND")

e2e_start log "$dir" VT-COLOR VT_SOUND=off VT_PRINTER=none
e2e_wait log "PRINTER connected" && e2e_keys log Enter
e2e_wait log "clocks time correct" && e2e_keys log Enter
e2e_wait log "F1=Help" || exit 1
dd if=/dev/zero of="$dir/filler" bs=4k 2>/dev/null

e2e_type log "QQ7XY"; e2e_keys log Enter
e2e_type log "5AON"; e2e_keys log Enter
e2e_wait log "Disk full: contact NOT logged. Free some space, then ENTER to retry, ESC to drop" || exit 1
e2e_expect_row log 11 "QQ7XY" || exit 1
e2e_screen log | grep -qF "ERROR" && e2e_fail "a crash report for a full disk"
[ "$(cat "$dir/40-SSB.BND")" = "$first" ] || e2e_fail "a partial record is in the band file"

# While the question stands only ENTER and ESC answer it: function keys are refused, F1's help
# comes back to it.
e2e_keys log F5; e2e_keys log F3; e2e_keys log F2
sleep 0.5
e2e_expect_row log 25 "Disk full: contact NOT logged." || exit 1
e2e_expect_row log 11 "QQ7XY" || exit 1
e2e_keys log F1
e2e_wait log "Disk trouble Help information" || exit 1
e2e_keys log x
e2e_wait_gone log "Disk trouble Help information" || exit 1
e2e_expect_row log 25 "Disk full: contact NOT logged." || exit 1
[ "$(cat "$dir/40-SSB.BND")" = "$first" ] || e2e_fail "a key wrote into the band file"
# ESC drops it, and says so.
e2e_keys log Escape
e2e_wait log "contact dropped: QQ7XY" || exit 1
e2e_wait log "F1=Help" || exit 1
e2e_type log "QQ7XY"; e2e_keys log Enter
e2e_type log "5AON"; e2e_keys log Enter
e2e_wait log "Disk full: contact NOT logged." || exit 1

rm -f "$dir/filler"
e2e_keys log Enter
e2e_wait log "F1=Help" || exit 1
e2e_wait log "QQ7XY               5A-ON" || exit 1
[ "$(head -c 4092 "$dir/40-SSB.BND")" = "$first" ] || e2e_fail "the earlier contacts changed"
[ "$(tail -c 22 "$dir/40-SSB.BND" | cut -c1-17)" = "QQ7XY   5A-ON    " ] ||
    e2e_fail "band file ends '$(tail -c 22 "$dir/40-SSB.BND")'"
[ "$(stat -c %s "$dir/40-SSB.BND")" = 4114 ] || e2e_fail "band file is not 187 records"
e2e_kill log
echo "PASS"
