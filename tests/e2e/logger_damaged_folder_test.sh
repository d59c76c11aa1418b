#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A contest folder found damaged, on a real terminal: an empty club name file, the start time
# lost after contacts on two bands (one begun after midnight), no band listing, and a band
# file that is a link out of the folder. Row 25 names what could not be read, only the club
# is asked for, the start time is rebuilt from the earliest first contact, the linked file is
# never written, and the export dates the log without being told the date.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
dir=$(e2e_folder)
outside=$(e2e_folder)
: >"$dir/ClubName.DAT"
printf '"40-SSB.BND"\r\n' >"$dir/PresBand.DAT"
printf 'QQ1AA   1A-ON    18:01QQ2BB   2A-ON    05:59' >"$dir/40-SSB.BND"
printf 'QQ3CC   3A-QC    02:00' >"$dir/20-CW.BND"
touch -d '2027-06-27 06:00:00 UTC' "$dir/40-SSB.BND" "$dir/20-CW.BND"
printf 'QQ9ZZ   1D-MB    13:00' >"$outside/15-CW.BND"
ln -s "$outside/15-CW.BND" "$dir/15-CW.BND"

e2e_start log "$dir" VT-COLOR VT_SOUND=off VT_PRINTER=none
e2e_wait log "Enter your Clubs Name" || exit 1
e2e_expect_row log 25 \
    "Unreadable ClubName.DAT: asked again. Start 18:01 taken from the first contact" || exit 1
[ "$(cat "$dir/StarTime.DAT")" = $'64860\r' ] || e2e_fail "StarTime.DAT holds $(cat "$dir/StarTime.DAT")"
e2e_type log "Hilltop ARC"; e2e_keys log Enter
e2e_wait log "Enter Band & Mode" || exit 1
e2e_screen log | grep -q "15-CW" && e2e_fail "the link out of the folder is offered as a band"
e2e_type log "15cw"; e2e_keys log Enter
e2e_wait log "15-CW.BND is no file of this folder: choose another band" || exit 1
e2e_keys log Enter                              # ENTER re-accepts 15-CW: refused again
e2e_wait log "15-CW.BND is no file of this folder" || exit 1
e2e_type log "40ssb"; e2e_keys log Enter
e2e_wait log "F1=Help" || exit 1
e2e_expect_row log 6 "Hilltop ARC" || exit 1
e2e_type log "QQ7XY"; e2e_keys log Enter
e2e_type log "5AON"; e2e_keys log Enter
e2e_wait log "QQ7XY               5A-ON" || exit 1
e2e_type log "END"; e2e_keys log Enter
e2e_wait log "Quit and Exit" && e2e_keys log y
[ "$(e2e_exit_status log)" = 0 ] || e2e_fail "the logger did not end"
[ "$(cat "$outside/15-CW.BND")" = 'QQ9ZZ   1D-MB    13:00' ] || e2e_fail "the linked file was written"
[ -e "$dir/err-log.dat" ] && e2e_fail "a crash report was written"

# The export finds the start by itself: 40-SSB began on the 26th, 20-CW after midnight.
"$E2E_BUILD/vt-export" cabrillo --dir "$dir" --call W1XYZ --class 3A --section NH \
    -o "$dir/out.log" 2>"$dir/export.err" || { cat "$dir/export.err"; e2e_fail "the export failed"; }
grep -q "2027-06-26 1801 .*QQ1AA" "$dir/out.log" || { cat "$dir/out.log"; e2e_fail "QQ1AA dated wrong"; }
grep -q "2027-06-27 0200 .*QQ3CC" "$dir/out.log" || { cat "$dir/out.log"; e2e_fail "QQ3CC dated wrong"; }
echo "PASS"
